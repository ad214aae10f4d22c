#!/usr/bin/env bash
# A viewer's keys on the real window under a virtual X server: the window's
# name and class, Space holding and releasing the picture with the indicator in
# the band below it, Right jumping with the indicator shown for two seconds
# after the jump lands, F11, Alt+Enter and F switching between full screen and
# the window, Esc ending with status 0. Each key's effect is awaited under a
# generous deadline, so that a busy machine only makes the script slower.
# Usage: controls.sh BUILD_DIR
build=$(cd "$1" && pwd)
source "$(dirname "$0")/virtual_x.bash"
start_virtual_x controls 1024x768x24
unset SDL_VIDEO_X11_WMCLASS

"${default_signals[@]}" "$build/nightglow" --window >"$work/demo.out" 2>&1 &
demo_pid=$!
find_window || fail "no window named nightglow appeared"
xprop -id "$window" WM_CLASS | grep -q '"nightglow", "nightglow"' ||
    fail "window class: $(xprop -id "$window" WM_CLASS)"
xdotool windowfocus --sync "$window" 2>/dev/null

size() { xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }
shot() { xwd -id "$window" -silent >"$work/$1.xwd" || fail "screenshot failed"; }
# value: the brightest value in the band below the picture (rows 380..479 of
# the 640x480 window) of screenshot NAME; the count of pixels in which
# screenshots A and B differ.
band_max() { value=$("$build/xwd_probe" band "$work/$1.xwd") || fail "cannot look at screenshot $1"; }
differing() { value=$("$build/xwd_probe" differ "$work/$1.xwd" "$work/$2.xwd") || fail "cannot compare $1 and $2"; }
# Conditions to wait for, each on a new screenshot NAME: the band shows the
# indicator; the band is black; the picture differs from screenshot OTHER.
indicator_shown() { shot "$1" && band_max "$1" && ((value > 100)); }
band_black() { shot "$1" && band_max "$1" && ((value <= 8)); }
moved_from() { shot "$1" && differing "$2" "$1" && ((value != 0)); }
size_is() { [ "$(size)" = "$1" ]; }
ms_now() { echo $((${EPOCHREALTIME/./} / 1000)); }
# Screenshots are looked at five times a second; a key's effect gets 30 s.
poll_every=0.2
limit=30

[ "$(size)" = 640x480 ] || fail "the window starts at $(size), not 640x480"
# The demo draws: its picture moves.
shot start
wait_until "$limit" moved_from moving start || fail "the picture does not move after the start"

# -- Space: the picture holds, the indicator shows; Space again: it moves on, the band goes black
xdotool key space
wait_until "$limit" indicator_shown paused1 || fail "no indicator in the band while paused"
# Every screenshot for a second is the first one.
held_until=$(($(ms_now) + 1000))
while [ "$(ms_now)" -lt "$held_until" ]; do
    shot paused2
    differing paused1 paused2
    ((value == 0)) || fail "the picture moved while paused"
done
xdotool key space
wait_until "$limit" band_black running1 || fail "the band is not black again after the pause"
wait_until "$limit" moved_from running2 running1 || fail "the picture did not move on after Space"
echo "controls: Space pauses and resumes"

# -- Right: the indicator shows the jump, and goes away two seconds after it lands
pressed=$(ms_now)
xdotool key Right
wait_until "$limit" indicator_shown jumped || fail "no indicator after Right"
wait_until "$limit" band_black later || fail "the indicator stayed after the jump"
shown_ms=$(($(ms_now) - pressed))
# The jump lands after the key, so the band cannot be black again sooner than
# two seconds after it (with a little room for the demo's whole milliseconds).
[ "$shown_ms" -ge 1900 ] || fail "the indicator went away ${shown_ms} ms after Right"
echo "controls: Right jumps"

# -- full screen and back, by each of the three keys
for keys in "F11 F11" "alt+Return alt+Return" "f f"; do
    set -- $keys
    xdotool key "$1"
    wait_until "$limit" size_is 1024x768 || fail "$1 did not switch to full screen ($(size))"
    xdotool key "$2"
    wait_until "$limit" size_is 640x480 || fail "$2 did not switch back to the window ($(size))"
done
echo "controls: F11, Alt+Enter and F toggle full screen"

xdotool key Escape
wait_until "$limit" demo_ended || fail "demo still running after Esc"
wait "$demo_pid"
status=$?
demo_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "controls: Esc ends with status 0"
