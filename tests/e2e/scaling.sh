#!/usr/bin/env bash
# Full screen on a 1280x960 virtual X server, twice the picture's size: with
# the default scaling every 2x2 block of the screen is one pixel of the picture
# (hard pixels); with --smooth the picture is scaled linearly and edges blend.
# Each run is looked at once its picture is up. Usage: scaling.sh BUILD_DIR
build=$(cd "$1" && pwd)
source "$(dirname "$0")/virtual_x.bash"
start_virtual_x scaling 1280x960x24
unset SDL_VIDEO_X11_WMCLASS

# value: "MIXED LIT", the 2x2 blocks of screenshot NAME not of one colour and not black.
blocks() {
    xwd -root -silent -display "$display" >"$work/$1.xwd" || fail "screenshot failed"
    value=$("$build/xwd_probe" blocks 2 "$work/$1.xwd") || fail "cannot look at screenshot $1"
}
# The picture is up: thousands of blocks lit.
shown() { blocks "$1" && set -- $value && (($2 > 5000)); }

for look in hard smooth; do
    args=()
    [ "$look" = smooth ] && args=(--smooth)
    "${default_signals[@]}" "$build/nightglow" "${args[@]}" >"$work/demo.out" 2>&1 &
    demo_pid=$!
    find_window || fail "no window appeared"
    poll_every=0.3 wait_until 60 shown "$look" || fail "$look: the picture did not come up ($value)"
    set -- $value
    echo "scaling: $look: $1 of the $2 lit 2x2 blocks are not of one colour"
    if [ "$look" = hard ]; then
        (($1 == 0)) || fail "hard pixels: $1 blocks mix colours"
    else
        (($1 > 100)) || fail "--smooth: only $1 blocks mix colours"
    fi
    kill "$demo_pid"
    wait "$demo_pid"
    demo_pid=
done
