#!/usr/bin/env bash
# The named capture formats decoded back: the master is FFV1 and FLAC whose
# first and last frames are the --shot pictures of their times, as shown or the
# picture alone; the upload copy is H.264 High at 3840x1680 with key frames
# every half second and AAC-LC at 384 kb/s; every Matroska and MP4 file has a
# chapter at each scene start in its range and the presentation's tags; PNG
# frames are the --shot pictures with the sound track beside them.
# Usage: capture_presets.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "capture_presets: $*" >&2; exit 1; }
demo="$build/nightglow"
cd "$work" || exit 1

probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of csv=p=0 "$3"; }
# The decoded RGB of each video frame (or of a picture), one checksum a line.
rgb_md5() { ffmpeg -v error -i "$1" -map 0:v:0 -pix_fmt rgb24 -f framemd5 - | grep -v '^#' | awk -F', *' '{print $NF}'; }
# Chapters as "start end title" in ms, and the tags a capture must carry.
chapters() {
    ffprobe -v error -show_chapters -of csv=p=0 "$1" | awk -F, '{printf "%d %d %s\n", $4 * 1000 + 0.5, $6 * 1000 + 0.5, $7}'
}
check_tags() {
    local tags
    tags=$(ffprobe -v error -show_entries format_tags -of flat "$1" | tr 'A-Z' 'a-z')
    for tag in 'title="nightglow"' 'artist="emberline"' 'date="2026"' 'version="' 'comment="photosensitivity warning'; do
        grep -q "format.tags.$tag" <<<"$tags" || fail "$1 has no tag $tag: $tags"
    done
}

# SceneTime 19950 to 20050 at 60 fps: frames 1215..1220, SceneTimes 19950..20033; scene 2 starts at
# 20000 (frame 1218), so there are two chapters: 0-50 ms and 50-100 ms.
range=(--from 19950 --to 20050)
expected_chapters=$'0 50 Dot cloud and title\n50 100 Inside the mesh'
"$demo" --shot 19950 first.png 2>/dev/null || fail "--shot 19950 failed"
"$demo" --shot 20033 last.png 2>/dev/null || fail "--shot 20033 failed"
ffmpeg -v error -i first.png -vf crop=640:280:0:100 first_picture.png && \
    ffmpeg -v error -i last.png -vf crop=640:280:0:100 last_picture.png || fail "cannot crop the shots"

# -- master: lossless, the screen or the picture alone
for frame in full picture; do
    out=master-$frame.mkv
    "$demo" --capture "$out" --preset master --frame "$frame" "${range[@]}" 2>err || { cat err; fail "master $frame failed"; }
    size=640,480 && suffix= && [ "$frame" = picture ] && size=640,280 && suffix=_picture
    [ "$(probe v:0 stream=codec_name,width,height "$out")" = "ffv1,$size" ] \
        || fail "$out is $(probe v:0 stream=codec_name,width,height "$out")"
    [ "$(probe a:0 stream=codec_name,sample_rate "$out")" = flac,44100 ] || fail "$out sound is not FLAC"
    mapfile -t frames < <(rgb_md5 "$out")
    [ "${#frames[@]}" = 6 ] || fail "$out has ${#frames[@]} frames, not 6"
    [ "${frames[0]}" = "$(rgb_md5 first$suffix.png)" ] || fail "$out: the first frame is not --shot 19950"
    [ "${frames[5]}" = "$(rgb_md5 last$suffix.png)" ] || fail "$out: the last frame is not --shot 20033"
    [ "$(chapters "$out")" = "$expected_chapters" ] || fail "$out chapters: $(chapters "$out")"
    check_tags "$out"
done
# Two runs make the same bytes.
"$demo" --capture again.mkv --preset master "${range[@]}" 2>/dev/null || fail "second master failed"
cmp -s again.mkv master-full.mkv || fail "two masters of the same range differ"

# -- upload: the picture alone, six times, H.264 High 4:2:0, a key frame every 30 frames
"$demo" --capture up.mp4 --preset upload --from 19950 --to 20550 2>err || { cat err; fail "upload failed"; }
[ "$(probe v:0 stream=codec_name,profile,width,height,pix_fmt up.mp4)" = "h264,High,3840,1680,yuv420p" ] \
    || fail "upload is $(probe v:0 stream=codec_name,profile,width,height,pix_fmt up.mp4)"
keys=$(ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 up.mp4 | grep -n K | cut -d: -f1 | tr '\n' ' ')
[ "$keys" = "1 31 " ] || fail "upload key frames at packets $keys, not 1 and 31"
audio=$(probe a:0 stream=codec_name,profile,channels up.mp4)
[ "$audio" = "aac,LC,2" ] || fail "upload sound is $audio"
rate=$(probe a:0 stream=bit_rate up.mp4)
[ "$rate" -gt 300000 ] || fail "upload sound is $rate b/s, not about 384 kb/s"
check_tags up.mp4
[ "$(chapters up.mp4)" = $'0 50 Dot cloud and title\n50 600 Inside the mesh' ] || fail "upload chapters: $(chapters up.mp4)"

# -- the extension's own format (web) keeps its frame, and tags and chapters in Matroska too
"$demo" --capture web.mkv --size 640x480 "${range[@]}" 2>/dev/null || fail "web mkv failed"
[ "$(probe v:0 stream=codec_name,width,height web.mkv)" = "h264,640,480" ] || fail "web mkv is wrong"
[ "$(chapters web.mkv)" = "$expected_chapters" ] || fail "web mkv chapters: $(chapters web.mkv)"
check_tags web.mkv

# -- a gentle capture says so in its comment instead of the warning
"$demo" --capture gentle.mkv --preset master --gentle --from 19950 --to 19960 2>/dev/null || fail "--gentle master failed"
ffprobe -v error -show_entries format_tags=comment -of csv=p=0 gentle.mkv | grep -q "Reduced-flash (gentle) version" \
    || fail "the gentle capture's comment: $(ffprobe -v error -show_entries format_tags -of flat gentle.mkv)"

# -- PNG frames and the sound beside them
mkdir seq
"$demo" --frames seq "${range[@]}" 2>err || { cat err; fail "--frames failed"; }
[ "$(ls seq | tr '\n' ' ')" = "00001.png 00002.png 00003.png 00004.png 00005.png 00006.png sound.wav " ] \
    || fail "--frames wrote $(ls seq)"
cmp -s seq/00001.png first.png || fail "the first PNG frame is not --shot 19950"
cmp -s seq/00006.png last.png || fail "the last PNG frame is not --shot 20033"
"$demo" --wav range.wav "${range[@]}" 2>/dev/null || fail "--wav failed"
cmp -s seq/sound.wav range.wav || fail "the sound beside the frames is not --wav of the range"
mkdir pic
"$demo" --capture pic/f%d.png --frame picture --from 19950 --to 19960 2>/dev/null || fail "picture frames failed"
[ "$(ls pic | tr '\n' ' ')" = "f1.png sound.wav " ] || fail "picture frames wrote $(ls pic)"
[ "$(rgb_md5 pic/f1.png)" = "$(rgb_md5 first_picture.png)" ] || fail "the picture frame is not the shot's picture"

# -- refusals leave nothing behind
"$demo" --frames missing "${range[@]}" 2>err && fail "--frames into a missing folder succeeded"
grep -q "no such folder" err || { cat err; fail "--frames into a missing folder did not say so"; }
"$demo" --capture x.mp4 --preset master 2>err && fail "--preset master into .mp4 succeeded"
[ ! -e x.mp4 ] || fail "a refused capture left x.mp4"
echo "capture_presets: all checks passed"
