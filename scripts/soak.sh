#!/usr/bin/env bash
# A long live run: build/nightglow --window under Xvfb with SDL's disk audio driver
# for SECONDS (default 600). Samples the resident memory every 10 s and checks
# that the sound written to the disk device is the song, byte for byte, after
# the silence before playback starts: a mixing pass that came too late would
# leave stale or missing bytes. Usage: scripts/soak.sh [SECONDS] (after a build;
# DEMO and MODRENDER name other builds of the two programs; KEEP=1 keeps the
# recording)
set -u
cd "$(dirname "$0")/.."
seconds=${1:-600}
work=$(mktemp -d)
cleanup() {
    [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    if [ -n "${KEEP:-}" ]; then echo "soak: recording kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
source scripts/xvfb.bash
start_xvfb "$work" 1024x768x24 || { echo "soak: $xvfb_problem" >&2; exit 1; }
demo=${DEMO:-build/nightglow}
modrender=${MODRENDER:-build/modrender}
DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$demo" --window &
demo_pid=$!
echo "soak: $seconds s; resident memory (KiB) every 10 s:"
rss=()
for ((s = 0; s < seconds; s += 10)); do
    sleep 10
    kill -0 "$demo_pid" 2>/dev/null || { echo "soak: the demo ended early"; exit 1; }
    rss+=("$(awk '/VmRSS/ {print $2}' /proc/$demo_pid/status)")
done
echo "${rss[*]}"
kill -TERM "$demo_pid"
wait "$demo_pid"
status=$?
demo_pid=
echo "soak: exit status $status after SIGTERM"
bytes=$(stat -c %s "$work/sound.raw")
echo "soak: $bytes bytes of sound ($((bytes / 176400)) s)"
# The song's first non-zero byte, in the recording and in an offline render of
# the song, lines the two up (both rounded down to a whole frame).
first_nonzero() {
    od -A d -t x1 -v -j "$2" "$1" | awk '{for (i = 2; i <= NF; i++) if ($i != "00") {print int(($1 + i - 2) / 4) * 4; exit}}'
}
"$modrender" --seconds $((bytes / 176400 + 2)) --builtin "$work/song.wav" >/dev/null 2>&1
in_song=$(($(first_nonzero "$work/song.wav" 44) - 44))
first=$(($(first_nonzero "$work/sound.raw" 0) - in_song))
length=$((bytes - first - 176400))  # the last second may be cut short at the stop
if cmp -n "$length" -i "$first:44" "$work/sound.raw" "$work/song.wav"; then
    echo "soak: the $((length / 176400)) s of sound after the silence are the song, byte for byte"
else
    at=$(cmp -i "$first:44" "$work/sound.raw" "$work/song.wav" 2>/dev/null | awk '{print $5}' | tr -d ,)
    echo "soak: the sound differs from the song $(((at - 1) / 176400)) s after the song started" \
        "(a mixing pass more than one buffer, 371 ms, late would do that)"
    exit 1
fi
min=${rss[0]} max=${rss[0]}
for r in "${rss[@]}"; do ((r < min)) && min=$r; ((r > max)) && max=$r; done
echo "soak: resident memory from $min to $max KiB"
