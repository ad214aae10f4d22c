#!/usr/bin/env bash
# Checks a lossless capture (nightglow --capture X.mkv --preset master, of the
# whole presentation or of a part) against the published checksums of every
# frame and of the sound in docs/: says whether it matches, frame by frame, and
# names the first frame that differs. Status 0: it matches; 1: it differs; 2: it
# cannot be checked (no such file, not a 640x480 capture at 60 fps, no ffmpeg).
#
# The checksums are ffmpeg's framemd5 of the decoded pictures as RGB and of the
# decoded sound in blocks of 4410 samples (0.1 s); anyone can make them with
# ffmpeg alone:
#   ffmpeg -i FILE -map 0:v:0 -pix_fmt rgb24 -f framemd5 docs/master-video.framemd5
#   ffmpeg -i FILE -map 0:a:0 -af asetnsamples=n=4410:p=0 -c:a pcm_s16le -f framemd5 docs/master-sound.framemd5
# A capture of a part says which frame of the whole it starts at in its tag
# first_frame; its sound is compared when it starts on a 0.1 s boundary.
#
# Usage: verify-capture.sh FILE
#        verify-capture.sh --publish FILE   (writes the two files in docs/ from a whole master)
set -u
docs=$(cd "$(dirname "$0")/../docs" && pwd)
video_sums=$docs/master-video.framemd5
sound_sums=$docs/master-sound.framemd5
say() { echo "verify-capture: $*" >&2; }

publish=false
if [ "${1:-}" = --publish ]; then
    publish=true
    shift
fi
if [ $# -ne 1 ] || [ "${1:0:1}" = - ]; then
    say "usage: verify-capture.sh [--publish] FILE"
    exit 2
fi
file=$1
for program in ffmpeg ffprobe; do
    command -v "$program" >/dev/null || { say "the $program program is needed (Debian package ffmpeg)"; exit 2; }
done
[ -f "$file" ] && [ -r "$file" ] || { say "cannot read '$file'"; exit 2; }
url="file:$file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shape=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate -of csv=p=0 "$url" 2>"$work/err")
if [ "$shape" != "640,480,60/1" ]; then
    say "'$file' is not a 640x480 video at 60 frames a second (${shape:-$(head -c 200 "$work/err")})"
    exit 2
fi
first=$(ffprobe -v error -show_entries format_tags -of default=nw=1 "$url" | awk -F= 'tolower($1) == "tag:first_frame" {print $2}')
first=${first:-0}
[[ $first =~ ^[0-9]+$ ]] || { say "'$file' has a first_frame tag that is no frame number: '$first'"; exit 2; }

video() { ffmpeg -v error -nostdin -i "$url" -map 0:v:0 -pix_fmt rgb24 -f framemd5 "$1"; }
sound() { ffmpeg -v error -nostdin -i "$url" -map 0:a:0 -af asetnsamples=n=4410:p=0 -c:a pcm_s16le -f framemd5 "$1"; }

if $publish; then
    [ "$first" = 0 ] || { say "'$file' starts at frame $first: only a whole master is published"; exit 2; }
    video "$work/video" && sound "$work/sound" || { say "ffmpeg cannot decode '$file'"; exit 2; }
    mv "$work/video" "$video_sums" && mv "$work/sound" "$sound_sums" || exit 2
    echo "verify-capture: wrote $(grep -vc '^#' "$video_sums") frames and $(grep -vc '^#' "$sound_sums") sound blocks"
    exit 0
fi

video "$work/video" || { say "ffmpeg cannot decode the pictures of '$file'"; exit 2; }
sound "$work/sound" || { say "ffmpeg cannot decode the sound of '$file'"; exit 2; }

# compare PUBLISHED CAPTURE OFFSET WHAT: prints "same N" or "differs N" or
# "past N" for the first data line of CAPTURE (N counted in PUBLISHED from 0) that
# is not the published one at OFFSET + its place; a last, shorter block of sound
# (the end of a part) is left out.
compare() {
    awk -F', *' -v offset="$3" -v what="$4" '
        BEGIN { n = 0; m = 0 }
        /^#/ { next }
        FNR == NR { sum[n] = $NF; size[n] = $5; n++; next }
        {
            k = offset + m++
            if (!(k in sum)) { print "past " k; bad = 1; exit }
            if ($NF != sum[k]) {
                if (what == "sound" && $5 < size[k]) next
                print "differs " k; bad = 1; exit
            }
        }
        END { if (!bad) print "same " m }' "$1" "$2"
}
status=0
read -r verdict frame < <(compare "$video_sums" "$work/video" "$first" video)
case $verdict in
    same) echo "pictures: all $frame frames match the published ones (from frame $first)" ;;
    past) echo "pictures: frame $frame is past the $(grep -vc '^#' "$video_sums") published frames"; status=1 ;;
    *) echo "pictures: frame $frame (SceneTime $((frame * 1000 / 60 - 300)) ms) differs from the published one"; status=1 ;;
esac

# The sound of frame k starts at DemoClock floor(k * 1000 / 60) ms, sample floor(ms * 44.1).
start=$(( (first * 1000 / 60) * 44100 / 1000 ))
if (( start % 4410 )); then
    echo "sound: not compared (it starts at sample $start, not on a 0.1 s boundary)"
else
    read -r verdict block < <(compare "$sound_sums" "$work/sound" $((start / 4410)) sound)
    case $verdict in
        same) echo "sound: all $block blocks of 0.1 s match the published ones" ;;
        past) echo "sound: block $block is past the published ones"; status=1 ;;
        *) echo "sound: the 0.1 s from DemoClock $((block * 100)) ms differs from the published sound"; status=1 ;;
    esac
fi
[ "$status" = 0 ] && echo "verify-capture: '$file' matches" || echo "verify-capture: '$file' does not match"
exit "$status"
