#!/usr/bin/env bash
# Offline capture end to end: two shots of one moment are the same bytes; a
# short video has the frames, size and sound it should; the sound track starts
# with the song's first bytes one sound buffer (65536 bytes) after DemoClock 0;
# a capture from a later time is the tail of a full one; a video's name may
# hold ':' and be as long as the file system allows; bad options, a missing
# ffmpeg and an unwritable folder fail with one line and leave nothing behind.
# Usage: capture.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "capture: $*" >&2; exit 1; }
demo="$build/demo"

# -- shots are deterministic and 640x480
"$demo" --shot 2238 "$work/a.png" 2>/dev/null || fail "--shot failed"
"$demo" --shot 2238 "$work/b.png" 2>/dev/null || fail "second --shot failed"
cmp -s "$work/a.png" "$work/b.png" || fail "two shots of SceneTime 2238 differ"
size=$(identify -format '%wx%h' "$work/a.png") || fail "the shot is no picture"
[ "$size" = 640x480 ] || fail "the shot is $size, not 640x480"

# -- a short video through ffmpeg: 30 frames (SceneTime -300..199 at 60 fps), sound of the same length;
# its name has a ':' (no protocol for ffmpeg) and 255 bytes, the longest a file name can be
video_name="take:1-$(printf '%0244d' 0).mp4"
"$demo" --capture "$work/$video_name" --to 200 --size 640x480 2>"$work/err" || { cat "$work/err"; fail "--capture failed"; }
probe() { ffprobe -v error -select_streams "$1" -count_frames -show_entries "$2" -of csv=p=0 "file:$work/$video_name"; }
[ "$(probe v:0 stream=width,height)" = "640,480" ] || fail "video size is $(probe v:0 stream=width,height)"
[ "$(probe v:0 stream=nb_read_frames)" = 30 ] || fail "video has $(probe v:0 stream=nb_read_frames) frames, not 30"
[ "$(probe a:0 stream=codec_type)" = audio ] || fail "the video has no sound"
ls -A "$work" | grep -q '^\.' && fail "temporary files left beside the video: $(ls -A "$work")"

# -- the sound track: silence while the cursor makes its first round, then the song from its start
"$demo" --wav "$work/t.wav" --to 1000 2>/dev/null || fail "--wav failed"
"$build/modrender" --seconds 1 --stream "$source_dir/data/music/samples.sbs" "$source_dir/data/music/module.mxm" \
    "$work/song.wav" >/dev/null 2>&1 || fail "modrender failed"
# 1300 ms of DemoClock at 44100 Hz: 57330 frames, 229320 bytes after the 44-byte header.
[ "$(stat -c %s "$work/t.wav")" = $((44 + 229320)) ] || fail "the track has $(stat -c %s "$work/t.wav") bytes"
cmp -s -n 65536 -i 44:0 "$work/t.wav" /dev/zero || fail "the first round of the buffer is not silent"
cmp -n $((229320 - 65536)) -i $((44 + 65536)):44 "$work/t.wav" "$work/song.wav" \
    || fail "the track does not continue with the song's first bytes"

"$demo" --wav "$work/t2.wav" --to 1000 2>/dev/null || fail "second --wav failed"
cmp -s "$work/t.wav" "$work/t2.wav" || fail "two sound tracks of the same range differ"

# -- a capture from a later time is the tail of the full one, byte for byte
"$demo" --wav "$work/tail.wav" --from 500 --to 1000 2>/dev/null || fail "--wav --from failed"
# SceneTime 500 is DemoClock 800, frame 48 at 60 fps: cursor frame 35280, byte 141120.
cmp -i $((44 + 141120)):44 "$work/t.wav" "$work/tail.wav" || fail "--from 500 is not the tail of the full track"

# -- errors: one line, non-zero status, nothing written
check_error() {
    local expect=$1
    shift
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -ne 0 ] || fail "'$*' succeeded"
    grep -q -e "$expect" "$work/err" || { cat "$work/err"; fail "'$*' did not say '$expect'"; }
}
check_error "--fps" "$demo" --capture "$work/x.mp4" --fps 0
check_error "--size" "$demo" --capture "$work/x.mp4" --size 641x480
check_error "must end in" "$demo" --capture "$work/x.avi"
check_error "no such folder" "$demo" --capture "$work/missing/x.mp4"
check_error "unknown option" "$demo" --bogus
check_error "--to must be later" "$demo" --wav "$work/x.wav" --from 1000 --to 1000
check_error "ffmpeg" env PATH=/nonexistent "$demo" --capture "$work/x.mp4" --to 0
mkdir -p "$work/bin/ffmpeg"  # a folder is no program
check_error "ffmpeg program is needed" env PATH="$work/bin" "$demo" --capture "$work/x.mp4" --to 0
check_error "No space left" "$demo" --shot 0 /dev/full
check_error "No space left" "$demo" --wav /dev/full --to 0

# -- '-' is the standard output: the bytes a file gets
"$demo" --wav - --to 1000 2>/dev/null > "$work/out" || fail "--wav - failed"
cmp -s "$work/out" "$work/t.wav" || fail "--wav - differs from the file"
"$demo" --shot 2238 - 2>/dev/null > "$work/out" || fail "--shot MS - failed"
cmp -s "$work/out" "$work/a.png" || fail "--shot MS - differs from the file"
[ -z "$(ls -A "$work" | grep -v -E "^(a.png|b.png|$video_name|t.wav|t2.wav|song.wav|tail.wav|bin|out|err)$")" ] \
    || fail "files left behind: $(ls -A "$work")"
echo "capture: all checks passed"
