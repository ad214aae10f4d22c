#!/usr/bin/env bash
# Regenerates the program's module and sample stream from tools/songgen/song.txt
# and compares them byte for byte with the committed ones in data/music/; then
# listens to the song over two passes as an audience would (tools/songgen/measure.py):
# it fails on more than 20 clicks in the mix (10 in an instrument alone), a cue
# hit heard more than 15 ms from its cue, a click at the loop point, a second
# pass that differs from the first, a note that sounds past the fade, a true peak
# above -1 dBTP, a beat section whose low end is light, greetings less than 2 dB
# louder than the theme, a four-bar unit with more than two near-copies, or the
# kick ticking in the intro; and checks the melodies against the chords under
# them (tools/songgen/harmony.py). A pitched sample that codes below the SNR
# songgen asks of it (it marks the line "below N dB") fails it too.
# First its command line: --help, bad usage, and outputs that are its input or
# each other.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "songgen check: $*" >&2; exit 1; }
# songgen ARGS..., its status in $code, its output in $tmp/out and stderr in $tmp/err.
run() { set +e; "$build/songgen" "$@" > "$tmp/out" 2> "$tmp/err"; code=$?; set -e; }

# The command line: --help on the standard output with status 0; bad usage on
# stderr with status 2.
run --help
[ "$code" = 0 ] && [ -s "$tmp/out" ] && [ ! -s "$tmp/err" ] ||
    fail "--help should print its usage on the standard output alone and exit 0 (status $code)"
run --bogus tools/songgen/song.txt "$tmp"
[ "$code" = 2 ] && [ ! -s "$tmp/out" ] && grep -q "unknown option --bogus" "$tmp/err" ||
    fail "an unknown option should exit 2 with the usage on stderr (status $code)"
# An output that is the input, or two outputs naming one file, are refused with
# status 2 and one line before any work: the input is unchanged, nothing written.
mkdir "$tmp/clash" "$tmp/clash/out"
cp tools/songgen/song.txt "$tmp/clash/song.txt"
ln -s ../song.txt "$tmp/clash/out/module.mxm"
c="$tmp/clash"
while read -r -a args; do
    run --quiet "${args[@]}"
    [ "$code" = 2 ] && [ "$(wc -l < "$tmp/err")" = 1 ] || fail "songgen ${args[*]}: status $code, $(cat "$tmp/err")"
    cmp -s tools/songgen/song.txt "$c/song.txt" || fail "songgen ${args[*]} changed its input"
    [ "$(ls -A "$c" | tr '\n' ' ')" = "out song.txt " ] && [ "$(ls -A "$c/out")" = module.mxm ] ||
        fail "songgen ${args[*]} left $(ls -A "$c" "$c/out")"
done <<ARGS
--cues $c/song.txt $c/song.txt $c
--image $c/song.txt $c/song.txt $c
--cues $c/c.txt --image $c/c.txt $c/song.txt $c
--cues $c/c.txt --image $c/./c.txt $c/song.txt $c
--image $c/module.mxm $c/song.txt $c
$c/song.txt $c/out
ARGS
rm -rf "$tmp/clash"

if ! "$build/songgen" --cues "$tmp/cues.txt" --image "$tmp/image.mxm" tools/songgen/song.txt "$tmp" 2> "$tmp/table.txt"; then
    cat "$tmp/table.txt" >&2
    exit 1
fi
if grep -q "(below [0-9]* dB)" "$tmp/table.txt"; then
    grep "(below [0-9]* dB)" "$tmp/table.txt" >&2
    echo "songgen: a pitched sample codes below the SNR it must keep" >&2
    exit 1
fi
for f in module.mxm samples.sbs; do
    if ! cmp -s "$tmp/$f" "data/music/$f"; then
        echo "songgen: data/music/$f differs from what tools/songgen/song.txt gives" >&2
        exit 1
    fi
done
# The song renders, and is neither silent nor clipping (the output clips at 32500 of 32768).
"$build/modrender" --stream data/music/samples.sbs data/music/module.mxm "$tmp/song.wav" 2> /dev/null
if command -v sox > /dev/null; then
    peak=$(sox "$tmp/song.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
    awk -v p="$peak" 'BEGIN { if (p < 0.1 || p > 0.99) { print "songgen: peak amplitude " p " out of range" > "/dev/stderr"; exit 1 } }'
fi
# Debian's python3 carries numpy (scripts/install-deps.sh); a python3 of its own
# earlier on the PATH may not.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" tools/songgen/measure.py --check --modrender "$build/modrender" "$tmp/image.mxm" "$tmp/cues.txt"
"$python" tools/songgen/harmony.py tools/songgen/song.txt
echo "songgen: data/music is up to date and the song passes its listening checks"
