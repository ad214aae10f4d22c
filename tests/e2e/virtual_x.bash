# Sourced by the end-to-end scripts that run build/nightglow on a virtual X server.
# Defines fail (prints the demo's output too), a work folder, and a cleanup
# that stops the demo and the server. Usage: start_virtual_x NAME WxHxDEPTH
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.bash"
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

# Prints the first visible window named nightglow, looking again for up to 15 s:
# a search fails outright when one of SDL's windows goes while it walks them.
find_window() {
    local found=
    for _ in $(seq 150); do
        found=$(xdotool search --onlyvisible --name '^nightglow$' 2>/dev/null | head -n 1) || true
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}
