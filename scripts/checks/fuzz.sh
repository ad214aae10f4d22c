#!/usr/bin/env bash
# Builds the two libFuzzer targets (module images and sample streams) with clang
# and runs each on its seed corpus for a while (FUZZ_SECONDS, default 30).
#   scripts/checks/fuzz.sh [module|decoder]...
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-30}
out=${FUZZ_BUILD:-build-fuzz}
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -I. -ffp-contract=off -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
# The player's own sources: everything in music/ but the unit that talks to the
# sound device, on the real memory routines and the platform layer's common half.
player=(core/*.cpp platform/platform.cpp platform/headless_driver.cpp)
for source in music/*.cpp; do
    [ "$source" = music/sound_output.cpp ] || player+=("$source")
done
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(module decoder)
for target in "${targets[@]}"; do
    echo "== fuzz_$target: build"
    clang++ "${flags[@]}" "tests/fuzz/fuzz_$target.cpp" "${player[@]}" -o "$out/fuzz_$target"
    corpus="$out/corpus_$target"
    mkdir -p "$corpus"
    echo "== fuzz_$target: ${seconds}s"
    log="$out/fuzz_$target.log"
    if ! "$out/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
        -print_final_stats=1 -artifact_prefix="$out/" "$corpus" "tests/fuzz/seeds_$target" > "$log" 2>&1; then
        tail -n 80 "$log"
        echo "fuzz_$target: failed (input saved in $out/)" >&2
        exit 1
    fi
    grep -E '^(Done|stat::)' "$log"
done
