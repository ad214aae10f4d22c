#!/usr/bin/env bash
# The published checksums of the master (docs/master-*.framemd5) against masters
# made now, through scripts/verify-capture.sh: three seconds from inside the
# show and its first half second (frame 0, where a whole master starts) match,
# pictures and sound; the same file said to start 13 s later is refused, naming
# that frame; a file that is no 640x480 capture at 60 fps cannot be checked
# (status 2).
# Usage: verify_capture.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "verify_capture: $*" >&2; exit 1; }
verify="$source_dir/scripts/verify-capture.sh"

# SceneTime 19900 is DemoClock 20200: frame 1212, on a 0.1 s boundary of the sound; scene 2 starts inside.
"$build/nightglow" --capture "$work/part.mkv" --preset master --from 19900 --to 22900 2>"$work/err" \
    || { cat "$work/err"; fail "the master capture failed"; }
bash "$verify" "$work/part.mkv" >"$work/out" 2>&1 || { cat "$work/out"; fail "a fresh master does not match"; }
grep -q "all 180 frames match the published ones (from frame 1212)" "$work/out" || { cat "$work/out"; fail "pictures"; }
grep -q "all 30 blocks of 0.1 s match" "$work/out" || { cat "$work/out"; fail "sound"; }

# The start of the show (frame 0, where a whole master starts): the first half second.
"$build/nightglow" --capture "$work/start.mkv" --preset master --to 200 2>/dev/null || fail "the start capture failed"
bash "$verify" "$work/start.mkv" >"$work/out" 2>&1 || { cat "$work/out"; fail "the start of the show does not match"; }
grep -q "all 30 frames match the published ones (from frame 0)" "$work/out" || { cat "$work/out"; fail "start pictures"; }
grep -q "all 5 blocks of 0.1 s match" "$work/out" || { cat "$work/out"; fail "start sound"; }

# The same frames said to come from 13 s later: the first frame differs.
ffmpeg -v error -i "file:$work/part.mkv" -map 0 -c copy -metadata first_frame=2000 "$work/shifted.mkv" \
    || fail "cannot retag the capture"
bash "$verify" "$work/shifted.mkv" >"$work/out" 2>&1
[ $? = 1 ] || { cat "$work/out"; fail "a shifted capture was not refused with status 1"; }
grep -q "pictures: frame 2000 (SceneTime 33033 ms) differs" "$work/out" || { cat "$work/out"; fail "the first differing frame is not named"; }
grep -q "sound: not compared" "$work/out" || { cat "$work/out"; fail "sound off the 0.1 s grid was compared"; }

# Not checkable: a lossy 1080p capture, a missing file.
"$build/nightglow" --capture "$work/web.mp4" --from 19900 --to 19950 2>/dev/null || fail "the web capture failed"
bash "$verify" "$work/web.mp4" >"$work/out" 2>&1
[ $? = 2 ] && grep -q "not a 640x480 video at 60 frames a second" "$work/out" || { cat "$work/out"; fail "a 1080p file was checked"; }
bash "$verify" "$work/missing.mkv" >"$work/out" 2>&1
[ $? = 2 ] && grep -q "cannot read" "$work/out" || { cat "$work/out"; fail "a missing file was not refused"; }
echo "verify_capture: all checks passed"
