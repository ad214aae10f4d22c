#!/usr/bin/env bash
# A viewer's keys on the real window under a virtual X server: the window's
# name and class, Space holding and releasing the picture with the indicator in
# the band below it, Right jumping with the indicator shown, F11, Alt+Enter and
# F switching between full screen and the window, Esc ending with status 0.
# Usage: controls.sh BUILD_DIR
build=$(cd "$1" && pwd)
source "$(dirname "$0")/virtual_x.bash"
start_virtual_x controls 1024x768x24
unset SDL_VIDEO_X11_WMCLASS

"$build/nightglow" --window >"$work/demo.out" 2>&1 &
demo_pid=$!
window=$(find_window)
[ -n "$window" ] || fail "no window named nightglow appeared"
xprop -id "$window" WM_CLASS | grep -q '"nightglow", "nightglow"' ||
    fail "window class: $(xprop -id "$window" WM_CLASS)"
xdotool windowfocus --sync "$window" 2>/dev/null

size() { xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }
shot() { xwd -id "$window" -silent >"$work/$1.xwd" && convert "$work/$1.xwd" "$work/$1.png" || fail "screenshot failed"; }
# Brightest value in the band below the picture (rows 380..479 of the 640x480 window).
band_max() { convert "$work/$1.png" -crop 640x100+0+380 -format '%[fx:int(255*maxima)]' info:; }
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }
press() { xdotool key "$@"; sleep 0.4; }

[ "$(size)" = 640x480 ] || fail "the window starts at $(size), not 640x480"
sleep 1.5

# -- Space: the picture holds, the indicator shows; Space again: it moves on, the band goes black
press space
shot paused1; sleep 0.8; shot paused2
[ "$(differing paused1 paused2)" = 0 ] || fail "the picture moved while paused"
[ "$(band_max paused1)" -gt 100 ] || fail "no indicator in the band while paused"
press space
shot running1; sleep 0.3; shot running2
[ "$(differing running1 running2)" != 0 ] || fail "the picture did not move on after Space"
[ "$(band_max running2)" -le 8 ] || fail "the band is not black again after the pause"
echo "controls: Space pauses and resumes"

# -- Right: the indicator shows the jump, and goes away two seconds after it lands
press Right
shot jumped
[ "$(band_max jumped)" -gt 100 ] || fail "no indicator after Right"
sleep 3
shot later
[ "$(band_max later)" -le 8 ] || fail "the indicator stayed after the jump"
echo "controls: Right jumps"

# -- full screen and back, by each of the three keys
for keys in "F11 F11" "alt+Return alt+Return" "f f"; do
    set -- $keys
    press "$1"; sleep 0.3
    [ "$(size)" = 1024x768 ] || fail "$1 did not switch to full screen ($(size))"
    press "$2"; sleep 0.3
    [ "$(size)" = 640x480 ] || fail "$2 did not switch back to the window ($(size))"
done
echo "controls: F11, Alt+Enter and F toggle full screen"

press Escape
for _ in $(seq 40); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$demo_pid" 2>/dev/null && fail "demo still running after Esc"
wait "$demo_pid"
status=$?
demo_pid=
[ "$status" -eq 0 ] || fail "exit status $status"
echo "controls: Esc ends with status 0"
