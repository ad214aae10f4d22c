#!/usr/bin/env bash
# Builds the library a second way (g++ at -O0 unless told otherwise) and checks
# that it draws and plays byte for byte what the main build does: every 2D
# effect and 3D scene at its check times, the timeline at 60 frames per second
# (build/framehash) and one pass of the built-in song (build/modrender). A
# difference means an optimiser changed a result the source defines exactly,
# such as a value kept as a float that is no longer rounded to float.
#   BUILD_DIR        the main build (default build)
#   CROSS_BUILD_DIR  the second build (default build-O0)
#   CROSS_BUILD_TYPE its CMake build type (default Debug, i.e. -O0)
#   CROSS_CXX        its C++ compiler, e.g. clang++ (default the main one; a new
#                    compiler needs a new CROSS_BUILD_DIR)
#   CROSS_CMAKE_ARGS more arguments for its configuration, split at spaces, e.g.
#                    -DCMAKE_TOOLCHAIN_FILE=... for another processor
#   CROSS_RUN        the command that runs its programs, e.g. qemu-aarch64 for a
#                    build for another processor (default: run them directly)
#   SECTIONS         the pictures: framehash's sections (default all of them)
#   TIMELINE_EVERY   draw only every K-th frame of the 60 fps timeline (default 1)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cross=${CROSS_BUILD_DIR:-build-O0}
jobs=$(nproc)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "crossbuild: $*" >&2; exit 1; }

configure=(-S . -B "$cross" -DCMAKE_BUILD_TYPE="${CROSS_BUILD_TYPE:-Debug}")
[ -n "${CROSS_CXX:-}" ] && configure+=(-DCMAKE_CXX_COMPILER="$CROSS_CXX")
read -r -a more <<< "${CROSS_CMAKE_ARGS:-}"
configure+=("${more[@]}")
read -r -a cross_run <<< "${CROSS_RUN:-}"
echo "crossbuild: building framehash and modrender in $build and in $cross (${CROSS_BUILD_TYPE:-Debug})"
cmake "${configure[@]}" > "$tmp/log" 2>&1 || { tail -n 20 "$tmp/log"; fail "cannot configure $cross"; }
for dir in "$build" "$cross"; do
    cmake --build "$dir" --target framehash modrender -j"$jobs" > "$tmp/log" 2>&1 ||
        { tail -n 30 "$tmp/log"; fail "cannot build $dir"; }
done

# Both builds at once: the pictures, then the song.
args=(--every "${TIMELINE_EVERY:-1}")
[ -n "${SECTIONS:-}" ] && args+=(--sections "$SECTIONS")
song=(--stream data/music/samples.sbs data/music/module.mxm)
tool() {  # tool NAME PROGRAM ARGS...: runs PROGRAM of build NAME (main or cross)
    local side=$1 program=$2
    shift 2
    if [ "$side" = main ]; then "$build/$program" "$@"; else "${cross_run[@]}" "$cross/$program" "$@"; fi
}
run() {  # run NAME: the hashes and the song of one build
    tool "$1" framehash "${args[@]}" > "$tmp/$1.txt" 2> "$tmp/$1.err" || { cat "$tmp/$1.err" >&2; return 1; }
    tool "$1" modrender "${song[@]}" "$tmp/$1.wav" 2>> "$tmp/$1.err" || { cat "$tmp/$1.err" >&2; return 1; }
}
start=$SECONDS
run main & main_job=$!
run cross & cross_job=$!
wait "$main_job" || fail "$build failed to draw or play"
wait "$cross_job" || fail "$cross failed to draw or play"
pictures=$(wc -l < "$tmp/main.txt")
echo "crossbuild: $pictures pictures and one song pass from each build in $((SECONDS - start)) s"

# The first byte in which two files differ: "BYTE VALUE1 VALUE2" (1-based, decimal), or nothing.
first_byte() {
    local line
    line=$(cmp -l "$1" "$2" 2> /dev/null | awk 'NR == 1')
    [ -z "$line" ] && return 0
    set -- $line  # cmp gives the values in octal
    echo "$1 $((8#$2)) $((8#$3))"
}

# The first picture whose hash differs, then the first byte in which it differs.
first=$(paste -d ' ' "$tmp/main.txt" "$tmp/cross.txt" |
    awk '!found && ($1 != $3 || $2 != $4) { print NR, $1, $3; found = 1 }')
if [ -z "$first" ] && [ "$pictures" != "$(wc -l < "$tmp/cross.txt")" ]; then
    fail "$build drew $pictures pictures, $cross $(wc -l < "$tmp/cross.txt")"
fi
if [ -n "$first" ]; then
    read -r line name other <<< "$first"
    [ "$name" = "$other" ] || fail "picture $line is $name in $build but $other in $cross"
    for side in main:"$build" cross:"$cross"; do
        tool "${side%%:*}" framehash "${args[@]}" --dump "$name" "$tmp/${side%%:*}.bin" > /dev/null 2>&1 ||
            fail "${side#*:} cannot draw $name again"
    done
    read -r byte a b <<< "$(first_byte "$tmp/main.bin" "$tmp/cross.bin")"
    [ -n "${byte:-}" ] || fail "$name: the hashes differ but a second drawing does not"
    size=1
    [[ $name == frame* ]] && size=4  # timeline frames are 0x00RRGGBB pixels
    pixel=$(((byte - 1) / size))
    fail "$name differs (picture $line of $pictures): first at byte $byte," \
        "Canvas pixel x $((pixel % 640)) y $((pixel / 640)): $a in $build, $b in $cross"
fi
echo "crossbuild: all $pictures pictures match"

if ! cmp -s "$tmp/main.wav" "$tmp/cross.wav"; then
    read -r byte a b <<< "$(first_byte "$tmp/main.wav" "$tmp/cross.wav")"
    [ -n "${byte:-}" ] ||
        fail "the song: $build gives $(stat -c %s "$tmp/main.wav") bytes, $cross $(stat -c %s "$tmp/cross.wav")"
    frame=$(((byte - 45) / 4))  # after the 44-byte header, 4 bytes a stereo frame
    fail "the song differs: first at byte $byte (sample frame $frame, $((frame / 44100)) s):" \
        "$a in $build, $b in $cross"
fi
echo "crossbuild: the song matches ($(stat -c %s "$tmp/main.wav") bytes)"
