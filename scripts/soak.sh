#!/usr/bin/env bash
# A long live run: build/nightglow --window under Xvfb with SDL's disk audio driver
# for SECONDS (default 600). Samples the resident memory every 10 s and checks
# that the sound written to the disk device is the song, byte for byte, after
# the silence before playback starts: a mixing pass that came too late would
# leave stale or missing bytes. Usage: scripts/soak.sh [SECONDS] (after a build;
# DEMO and MODRENDER name other builds of the two programs; KEEP=1 keeps the
# recording). LOOP=1 plays with --loop: each lap of the show (196.56 s, the
# song's length) must start the song again at its lap's time, in step with the
# picture's clock, and play it byte for byte; memory must stay flat from the
# second lap on.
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
loop=()
[ -n "${LOOP:-}" ] && loop=(--loop)
DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$demo" --window "${loop[@]}" &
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
if [ -n "${LOOP:-}" ]; then
    "$modrender" --seconds 200 --builtin "$work/song.wav" >/dev/null 2>&1
    # Every lap: where the song's opening second is found again, how long after
    # the lap before (the clock's lap is 196560 ms), and whether the lap's bytes
    # up to the next one (less a second) are the song's.
    python3 - "$work/sound.raw" "$work/song.wav" "${rss[*]}" <<'PY' || exit 1
import sys
rec = open(sys.argv[1], 'rb').read()
song = open(sys.argv[2], 'rb').read()[44:]
def first_nonzero(b, at=0):
    i = at
    while i < len(b) and b[i] == 0:
        i += 1
    return i // 4 * 4
s0 = first_nonzero(song)
song = song[s0:]
opening = song[:176400]
starts = []
at = 0
while True:
    i = rec.find(opening, at)
    if i < 0:
        break
    starts.append(i)
    at = i + 150 * 176400
if not starts:
    print('soak: the song never starts in the recording'); sys.exit(1)
bad = 0
for k, s in enumerate(starts):
    end = starts[k + 1] if k + 1 < len(starts) else len(rec)
    length = min(end - s - 176400, len(song))
    same = rec[s:s + length] == song[:length]
    gap = '' if k == 0 else ', %.1f ms after the lap before' % ((s - starts[k - 1]) / 176.4)
    print('soak: lap %d starts at %.3f s%s; its %.1f s are the song %s' % (
        k + 1, s / 176400, gap, length / 176400, 'byte for byte' if same else 'NOT byte for byte'))
    if not same:
        bad += 1
    if k > 0 and abs((s - starts[k - 1]) / 176.4 - 196560) > 100:
        print('soak: lap %d is not in step with the clock' % (k + 1)); bad += 1
rss = [int(r) for r in sys.argv[3].split()]
later = rss[20:]  # every 10 s: the second lap starts 197 s in
if later:
    print('soak: resident memory from the second lap on: %d to %d KiB' % (min(later), max(later)))
    if max(later) - min(later) > 8192:
        print('soak: memory grows'); bad += 1
sys.exit(1 if bad else 0)
PY
    exit 0
fi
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
