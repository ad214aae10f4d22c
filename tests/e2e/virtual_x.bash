# Sourced by the end-to-end scripts that run build/nightglow on a virtual X server.
# Defines fail (prints the demo's output too), a work folder, and a cleanup
# that stops the demo and the server. Usage: start_virtual_x NAME WxHxDEPTH
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.bash"
source "$(dirname "${BASH_SOURCE[0]}")/deadline.bash"
work=$(mktemp -d)
display=
demo_pid=
check_name=e2e
cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$check_name: $*" >&2; [ -f "$work/demo.out" ] && cat "$work/demo.out" >&2; exit 1; }

start_virtual_x() {
    check_name=$1
    start_xvfb "$work" "$2" || fail "$xvfb_problem"
    export DISPLAY="$display" SDL_AUDIODRIVER=dummy
}

# Sets window to the first visible window named nightglow, looking again for up
# to 60 s (a busy machine starts the demo slowly); empty when none appeared. A
# search fails outright when one of SDL's windows goes while it walks them.
window=
window_shown() {
    window=$(xdotool search --onlyvisible --name '^nightglow$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ]
}
find_window() { poll_every=0.25 wait_until 60 window_shown; }

# The demo started in the background (demo_pid) has ended.
demo_ended() { ! kill -0 "$demo_pid" 2>/dev/null; }
