#!/usr/bin/env bash
# The program on 64-bit ARM Linux draws and plays byte for byte what the x86-64
# build does: cross-builds framehash, modrender and nightglow for arm64 into
# build-arm64/ with Debian's aarch64 compiler and arm64 libraries
# (cmake/toolchain-aarch64-linux-gnu.cmake; scripts/install-deps.sh --cross
# installs them) and runs them under qemu-user beside build/'s:
#   - through scripts/checks/crossbuild.sh: every 2D effect and 3D scene at its
#     check times, every TIMELINE_EVERY-th frame of the 60 fps timeline (default
#     20, three a second) and one pass of the built-in song;
#   - nightglow itself: a --shot PNG and a stretch of --wav sound track.
# On arm64 the vector loops run their plain C++ lanes (core/simd.h) and the
# mixer has no AVX2 loops, so this also holds those to the x86-64 ones.
#   BUILD_DIR       the x86-64 build (default build)
#   TIMELINE_EVERY  the timeline sample (default 20)
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
build=${BUILD_DIR:-build}
cross=build-arm64
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "arm64: $*" >&2; exit 1; }

scripts/install-deps.sh --cross
qemu=(qemu-aarch64)
"${qemu[@]}" -version >/dev/null || fail "qemu-aarch64 does not run"

CROSS_BUILD_DIR=$cross CROSS_BUILD_TYPE=RelWithDebInfo CROSS_RUN="${qemu[*]}" \
    CROSS_CMAKE_ARGS="-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake -DNIGHTGLOW_TESTS=OFF -DNIGHTGLOW_BENCHMARKS=OFF" \
    TIMELINE_EVERY=${TIMELINE_EVERY:-20} BUILD_DIR=$build bash scripts/checks/crossbuild.sh

# The program as a user runs it: a frame as PNG (libpng's arm64 build writes it)
# and a stretch of the sound track as the capture's virtual clock mixes it.
echo "arm64: building nightglow in $build and in $cross"
for dir in "$build" "$cross"; do
    cmake --build "$dir" --target nightglow -j"$(nproc)" >"$tmp/log" 2>&1 ||
        { tail -n 30 "$tmp/log"; fail "cannot build nightglow in $dir"; }
done
file -b "$cross/nightglow" | grep -q 'ARM aarch64' || fail "$cross/nightglow is not an arm64 program: $(file -b "$cross/nightglow")"
run() {  # run NAME COMMAND...: the program's outputs into $tmp/NAME
    mkdir "$tmp/$1"
    local name=$1
    shift
    (cd "$tmp/$name" && "$@" --shot 5000 shot.png >log 2>&1 && "$@" --wav part.wav --from 60000 --to 64000 >>log 2>&1) ||
        { cat "$tmp/$name/log" >&2; return 1; }
}
run main "$PWD/$build/nightglow" & main_job=$!
run cross "${qemu[@]}" "$PWD/$cross/nightglow" & cross_job=$!
wait "$main_job" || fail "$build/nightglow failed"
wait "$cross_job" || fail "$cross/nightglow failed under qemu"
for f in shot.png part.wav; do
    cmp "$tmp/main/$f" "$tmp/cross/$f" || fail "nightglow's $f differs between $build and $cross"
done
echo "arm64: nightglow's --shot 5000 and --wav 60000..64000 match ($(stat -c %s "$tmp/main/shot.png") and $(stat -c %s "$tmp/main/part.wav") bytes)"
echo "arm64: the arm64 build matches the x86-64 one ($((SECONDS - start)) s)"
