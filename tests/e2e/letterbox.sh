#!/usr/bin/env bash
# Starts build/demo --window under a virtual X server, checks the screenshot
# (picture in rows 100..379 between black bands), sends Esc and expects exit
# status 0 within 2 seconds, once at each display depth. Usage: letterbox.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
display=":$((90 + RANDOM % 400))"
demo_pid=
cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "letterbox: $*" >&2; [ -f "$work/demo.out" ] && cat "$work/demo.out" >&2; exit 1; }

Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo -display "$display" >/dev/null 2>&1 || fail "Xvfb did not start"
export DISPLAY="$display" SDL_AUDIODRIVER=dummy

for depth in 32 24 16 15; do
    # From 113000 the sixth scene's bright fill covers the picture for seconds.
    "$build/demo" --window --depth "$depth" --from 113000 >"$work/demo.out" 2>&1 &
    demo_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name nightglow | head -n 1)
    [ -n "$window" ] || fail "no window appeared at depth $depth"
    # The first frames may still be on their way: look again for up to 6 seconds.
    letterboxed=no
    for _ in $(seq 12); do
        sleep 0.5
        xwd -root -silent -display "$display" >"$work/shot.xwd" || fail "screenshot failed"
        convert "$work/shot.xwd" -depth 8 "rgb:$work/shot.rgb" || fail "screenshot conversion failed"
        if "$build/check_letterbox" "$work/shot.rgb" 640 480 >"$work/check.out"; then
            letterboxed=yes
            break
        fi
    done
    convert "$work/shot.xwd" "$build/letterbox_screenshot_$depth.png" 2>/dev/null
    echo "depth $depth: $(cat "$work/check.out")"
    [ "$letterboxed" = yes ] || fail "depth $depth: the picture is not letterboxed into rows 100..379"

    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --window "$window" Escape
    start=$(date +%s%N)
    while kill -0 "$demo_pid" 2>/dev/null; do
        elapsed=$((($(date +%s%N) - start) / 1000000))
        [ "$elapsed" -gt 2000 ] && fail "depth $depth: demo still running ${elapsed} ms after Esc"
        sleep 0.05
    done
    wait "$demo_pid"
    status=$?
    demo_pid=
    elapsed=$((($(date +%s%N) - start) / 1000000))
    echo "depth $depth: demo ended ${elapsed} ms after Esc with status $status"
    [ "$status" -eq 0 ] || fail "depth $depth: exit status $status"
done
