#!/usr/bin/env bash
# Starts build/nightglow --window under a virtual X server, checks the screenshot
# (picture in rows 100..379 between black bands), sends Esc and expects exit
# status 0 within 2 seconds (longer in proportion on an oversubscribed
# machine), at each display depth. The depths run side by side, each with a
# server of its own: every run first works its way to a moment nearly two
# minutes in, and a busy machine shares its time out per process, so that one
# after another they would take four times as long. Usage: letterbox.sh BUILD_DIR
build=$(cd "$1" && pwd)
source "$(dirname "$0")/virtual_x.bash"
check_name=letterbox
depths=(32 24 16 15)

# A screenshot of the screen, checked; check.out says what the check found.
letterboxed() {
    if demo_ended; then
        wait "$demo_pid"
        fail "the demo ended (status $?) before its picture was letterboxed"
    fi
    xwd -root -silent -display "$display" >"$work/shot.xwd" || fail "screenshot failed"
    "$build/check_letterbox" "$work/shot.xwd" >"$work/check.out"
}

# The check at one depth, run in a subshell: its work folder, server and
# cleanup are its own.
check_depth() {
    local depth=$1
    work=$work/$depth
    mkdir "$work"
    trap cleanup EXIT
    start_virtual_x "letterbox, depth $depth" 640x480x24
    # From 113000 the sixth scene's bright fill covers the picture for more than ten seconds.
    "${default_signals[@]}" "$build/nightglow" --window --depth "$depth" --from 113000 >"$work/demo.out" 2>&1 &
    demo_pid=$!
    find_window || fail "no window appeared"
    # The picture is black until the start has caught up with 113000, which on a
    # busy machine takes a minute or more: look again (twice a second) for up to 150 s.
    poll_every=0.5 wait_until 150 letterboxed
    local letterboxed=$?
    convert "$work/shot.xwd" "$build/letterbox_screenshot_$depth.png" 2>/dev/null
    echo "depth $depth: $(cat "$work/check.out")"
    [ "$letterboxed" -eq 0 ] || fail "the picture is not letterboxed into rows 100..379"

    xdotool windowfocus --sync "$window" 2>/dev/null
    local limit elapsed start
    limit=$(allowed_ms 2000)
    xdotool key --window "$window" Escape
    start=${EPOCHREALTIME/./}
    until demo_ended; do
        elapsed=$(((${EPOCHREALTIME/./} - start) / 1000))
        [ "$elapsed" -gt "$limit" ] && fail "demo still running ${elapsed} ms after Esc (allowed: $limit ms)"
        sleep 0.05
    done
    elapsed=$(((${EPOCHREALTIME/./} - start) / 1000))
    wait "$demo_pid"
    local status=$?
    demo_pid=
    echo "depth $depth: demo ended ${elapsed} ms after Esc (allowed: $limit ms) with status $status"
    [ "$status" -eq 0 ] || fail "exit status $status"
}

pids=()
for depth in "${depths[@]}"; do
    (check_depth "$depth") >"$work/$depth.log" 2>&1 &
    pids+=($!)
done
failed=
for i in "${!depths[@]}"; do
    wait "${pids[$i]}" || failed+=" ${depths[$i]}"
    cat "$work/${depths[$i]}.log"
done
[ -z "$failed" ] || fail "failed at depth$failed"
