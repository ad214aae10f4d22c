#!/usr/bin/env bash
# How long a far start takes live: build/nightglow --window --from MS under Xvfb
# with SDL's disk audio driver, RUNS times (default 5). The disk device writes
# silence in real time until picture and sound start together at the time, so
# the offset of the first sound byte in its file is the wait. Prints each wait
# and the median, in ms. Usage: scripts/far-jump.sh [MS] [RUNS] (after a build;
# DEMO names another build). A benchmark, not a test: not run by CI.
set -u
cd "$(dirname "$0")/.."
from=${1:-190000}
runs=${2:-5}
work=$(mktemp -d)
cleanup() {
    [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source scripts/xvfb.bash
start_xvfb "$work" 1024x768x24 || { echo "far-jump: $xvfb_problem" >&2; exit 1; }
demo=${DEMO:-build/nightglow}
waits=()
for ((r = 0; r < runs; r++)); do
    rm -f "$work/sound.raw"
    DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$demo" --window --from "$from" &
    demo_pid=$!
    # Until a non-zero byte has been written (or 120 s).
    first=
    for ((tries = 0; tries < 1200; tries++)); do
        sleep 0.1
        [ -s "$work/sound.raw" ] || continue
        first=$(od -A d -t x1 -v "$work/sound.raw" | awk '{for (i = 2; i <= NF; i++) if ($i != "00") {print $1 + i - 2; exit}}')
        [ -n "$first" ] && break
    done
    kill -TERM "$demo_pid"
    wait "$demo_pid"
    demo_pid=
    [ -n "$first" ] || { echo "far-jump: no sound within 120 s" >&2; exit 1; }
    waits+=($((first * 1000 / 176400)))
done
sorted=($(printf '%s\n' "${waits[@]}" | sort -n))
echo "far-jump: --from $from, waits in ms: ${waits[*]}; median ${sorted[$((runs / 2))]}"
