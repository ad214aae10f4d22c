#!/usr/bin/env bash
# The Windows release as a user gets it: builds the zip (scripts/build-win64.sh),
# unpacks it, and runs its programs under Wine: --version and --help, a bad option
# (status 2, one line), shots at several SceneTimes, a sound track range and a
# module render byte for byte the Linux build's (BUILD_DIR, default build), a
# file name outside ASCII, and the window on a virtual X server, ended by Esc
# with status 0. Prints the zip's size and the time taken.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
build=${BUILD_DIR:-build}
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "win64: $*" >&2; exit 1; }
export WINEPREFIX=$tmp/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Every Wine program runs on the virtual X server: the wineserver and its desktop
# process, started by the first of them, serve all that follow, and a desktop
# started without a display would leave the window test's program none.
source scripts/xvfb.bash
start_xvfb "$tmp" 640x480x24 || fail "$xvfb_problem"
export DISPLAY=$display

[ -x "$build/nightglow" ] && [ -x "$build/modrender" ] || fail "build the Linux programs in $build first"
zip=$(scripts/build-win64.sh) || fail "the Windows build failed"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$tmp/unpacked"
folder=$(echo "$tmp"/unpacked/nightglow-*-win64)
for file in nightglow.exe nightglow-modrender.exe README.txt LICENSE.txt notices/sdl2.txt notices/png.txt notices/zlib.txt; do
    [ -s "$folder/$file" ] || fail "the zip lacks $file"
done
exe=$folder/nightglow.exe
for program in nightglow.exe nightglow-modrender.exe; do  # one file each: only the system's own DLLs
    foreign=$(x86_64-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
        grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|setupapi|version|winmm|msvcrt)\.dll$' || true)
    [ -z "$foreign" ] || fail "$program needs DLLs that are not part of Windows: $(echo $foreign)"
done
[[ "$(x86_64-w64-mingw32-objdump -p "$exe")" == *"(Windows GUI)"* ]] || fail "nightglow.exe would open a console window"
echo "win64: $(basename "$zip"): $(stat -c %s "$zip") bytes; Wine $(wine --version 2>/dev/null)"

version=$("$build/nightglow" --version)
[ "$(wine "$exe" --version 2>/dev/null | tr -d '\r')" = "$version" ] || fail "--version does not say '$version'"
wine "$exe" --help >"$tmp/help.txt" 2>/dev/null || fail "--help failed"
grep -q -- --capture "$tmp/help.txt" || fail "--help does not list --capture"
status=0
wine "$exe" --no-such-option >/dev/null 2>"$tmp/err" || status=$?
[ "$status" = 2 ] && [ "$(grep -c . "$tmp/err")" = 1 ] || { cat "$tmp/err"; fail "a bad option gave status $status"; }

same() {  # same WHAT LINUX_FILE WINDOWS_FILE
    cmp -s "$2" "$3" || fail "$1: the Windows program's bytes differ from the Linux build's"
    echo "win64: $1: the same bytes ($(stat -c %s "$2"))"
}
for t in 3000 41000 90500; do
    "$build/nightglow" --shot "$t" "$tmp/linux.png" 2>/dev/null
    wine "$exe" --shot "$t" "$tmp/windows.png" 2>/dev/null || fail "--shot $t failed"
    same "--shot $t" "$tmp/linux.png" "$tmp/windows.png"
done
"$build/nightglow" --wav "$tmp/linux.wav" --from 60000 --to 75000 2>/dev/null
wine "$exe" --wav "$tmp/windows.wav" --from 60000 --to 75000 2>/dev/null || fail "--wav failed"
same "--wav 60000-75000" "$tmp/linux.wav" "$tmp/windows.wav"
"$build/modrender" --builtin --seconds 20 "$tmp/linux.wav" 2>/dev/null
wine "$folder/nightglow-modrender.exe" --builtin --seconds 20 "$tmp/windows.wav" 2>/dev/null || fail "modrender failed"
same "nightglow-modrender --builtin --seconds 20" "$tmp/linux.wav" "$tmp/windows.wav"
name="$tmp/夜 — ünïcode.png"
wine "$exe" --shot 0 "$name" 2>/dev/null || fail "a file name outside ASCII could not be written"
"$build/nightglow" --shot 0 "$tmp/linux.png" 2>/dev/null
same "a file name outside ASCII" "$tmp/linux.png" "$name"

# A capture: ffmpeg.exe missing from the PATH is said in one line; a stand-in
# (tests/win64/fake_ffmpeg.cpp) gets every frame and the sound track through a
# name with spaces and letters outside ASCII; one that fails without a word is
# reported as such. Nothing is left beside the output.
mkdir "$tmp/fake"
x86_64-w64-mingw32-g++-posix -municode -static -O1 tests/win64/fake_ffmpeg.cpp -o "$tmp/fake/ffmpeg.exe" ||
    fail "cannot build the stand-in ffmpeg.exe"
capture=(--size 640x480 --to 1000)  # 78 frames of 640x480 4:2:0
status=0
wine "$exe" --capture "$tmp/missing.mp4" "${capture[@]}" 2>"$tmp/err" || status=$?
[ "$status" = 1 ] && grep -q "ffmpeg program is needed" "$tmp/err" && [ "$(grep -c . "$tmp/err")" = 1 ] ||
    { cat "$tmp/err"; fail "a missing ffmpeg.exe gave status $status"; }
video="$tmp/a video — ü.mp4"
WINEPATH="$(winepath -w "$tmp/fake" 2>/dev/null)" wine "$exe" --capture "$video" "${capture[@]}" 2>"$tmp/err" ||
    { cat "$tmp/err"; fail "the capture through the stand-in ffmpeg.exe failed"; }
grep -q "^frames $((78 * 640 * 480 * 3 / 2)) bytes, sound [1-9]" "$video" ||
    fail "the stand-in ffmpeg.exe got: $(cat "$video")"
echo "win64: --capture: ffmpeg.exe started from the PATH got every frame and the sound track"
status=0
FAKE_FFMPEG_FAIL=1 WINEPATH="$(winepath -w "$tmp/fake" 2>/dev/null)" wine "$exe" --capture "$tmp/failed.mp4" \
    "${capture[@]}" 2>"$tmp/err" || status=$?
[ "$status" = 1 ] && grep -q "gave no reason" "$tmp/err" || { cat "$tmp/err"; fail "a silent failing encoder gave status $status"; }
[ -z "$(find "$tmp" -maxdepth 1 -name '.*.tmp*' -o -maxdepth 1 -name 'failed.mp4')" ] ||
    fail "files were left: $(ls -A "$tmp")"

# The window: the picture shows, Esc ends it with status 0.
wine "$exe" --window >"$tmp/window.out" 2>&1 &
run_pid=$!
window=
for _ in $(seq 600); do  # Wine's first window can take a while on a busy machine
    window=$(xdotool search --onlyvisible --name '^nightglow$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { cat "$tmp/window.out"; fail "no window named nightglow appeared"; }
lit=0
for _ in $(seq 300); do  # until the picture is on the screen
    import -window root "$tmp/screen.png" 2>/dev/null || true
    lit=$(convert "$tmp/screen.png" -colorspace gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null || echo 0)
    [ "$lit" -gt 5 ] && break
    sleep 0.1
done
[ "$lit" -gt 5 ] || fail "the window stayed black"
xdotool key --window "$window" Escape 2>/dev/null
for _ in $(seq 300); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run_pid" 2>/dev/null && { kill "$run_pid"; fail "the window is still there 30 s after Esc"; }
status=0
wait "$run_pid" || status=$?
[ "$status" = 0 ] || { cat "$tmp/window.out"; fail "Esc ended the program with status $status"; }
echo "win64: the window showed the picture (mean grey $lit/1000) and Esc ended it with status 0"
echo "win64: all checks passed in $((SECONDS - start)) s"
