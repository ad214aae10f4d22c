#!/usr/bin/env bash
# Starts build/nightglow --window under a virtual X server, checks the screenshot
# (picture in rows 100..379 between black bands), sends Esc and expects exit
# status 0 within 2 seconds, once at each display depth. Usage: letterbox.sh BUILD_DIR
build=$(cd "$1" && pwd)
source "$(dirname "$0")/virtual_x.bash"
start_virtual_x letterbox 640x480x24

for depth in 32 24 16 15; do
    # From 113000 the sixth scene's bright fill covers the picture for seconds.
    "$build/nightglow" --window --depth "$depth" --from 113000 >"$work/demo.out" 2>&1 &
    demo_pid=$!
    window=$(find_window)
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
