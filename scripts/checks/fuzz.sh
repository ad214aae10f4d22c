#!/usr/bin/env bash
# Builds the libFuzzer targets (module images, sample streams, songgen's song
# texts and meshgen's parameter files) with clang and runs each on its seed
# corpus for a while (FUZZ_SECONDS, default 30).
#   scripts/checks/fuzz.sh [module|decoder|songtext|meshgen]...
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
out=${FUZZ_BUILD:-build-fuzz}
mkdir -p "$out"
# clang works out core/exact_math's tables at compile time only with more
# constant-evaluation steps than its default allows.
flags=(-std=c++20 -O1 -g -I. -ffp-contract=off -fconstexpr-steps=1000000000 -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=all)
# The player's own sources: everything in music/ but the unit that talks to the
# sound device, on the real memory routines and the platform layer's common half.
# Of the mixer's two files for the processor, the one cmake/sources.cmake picks:
# the AVX2 loops on x86-64, the file that says there are none elsewhere.
player=(core/*.cpp platform/platform.cpp platform/os_posix.cpp platform/headless_driver.cpp)
not_this_cpu=music/mix_kernels_avx2.cpp
[ "$(uname -m)" = x86_64 ] && not_this_cpu=music/mix_kernels_no_avx2.cpp
for source in music/*.cpp; do
    [ "$source" = music/sound_output.cpp ] || [ "$source" = "$not_this_cpu" ] || player+=("$source")
done
# The song text compiler with the module builder; overlays.cpp is there for its
# cue tables, songtext_support.cpp for what the drawing routines beside them need.
songtext=(tests/fuzz/songtext_support.cpp core/clock.cpp core/exact_math.cpp music/module_builder.cpp tools/songgen/song_text.cpp
          tools/songgen/instruments.cpp effects2d/overlays.cpp files/message_text.cpp)
# The mesh generator's reading and building, with the measurements it checks by.
meshgen=(tools/meshgen/mesh_build.cpp render3d/mesh_stats.cpp files/message_text.cpp)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(module decoder songtext meshgen)
for target in "${targets[@]}"; do
    echo "== fuzz_$target: build"
    case "$target" in
        songtext) sources=("${songtext[@]}") ;;
        meshgen) sources=("${meshgen[@]}") ;;
        *) sources=("${player[@]}") ;;
    esac
    clang++ "${flags[@]}" "tests/fuzz/fuzz_$target.cpp" "${sources[@]}" -o "$out/fuzz_$target"
    corpus="$out/corpus_$target"
    mkdir -p "$corpus"
    # The song text and the mesh parameters themselves seed their fuzzers (a
    # copy among the seeds would go stale).
    [ "$target" = songtext ] && cp tools/songgen/song.txt "$corpus/song.txt"
    [ "$target" = meshgen ] && cp tools/meshgen/meshes.txt "$corpus/meshes.txt"
    seeds=()
    [ -d "tests/fuzz/seeds_$target" ] && seeds=("tests/fuzz/seeds_$target")
    echo "== fuzz_$target: ${seconds}s"
    log="$out/fuzz_$target.log"
    dict=()
    [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
    if ! "$out/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
        -print_final_stats=1 -artifact_prefix="$out/" "$corpus" "${seeds[@]}" > "$log" 2>&1; then
        tail -n 80 "$log"
        echo "fuzz_$target: failed (input saved in $out/)" >&2
        exit 1
    fi
    grep -E '^(Done|stat::)' "$log"
done
