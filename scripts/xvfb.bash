# Sourced by the scripts that run the demo on a virtual X server.
# start_xvfb DIR WxHxDEPTH starts Xvfb and sets xvfb_pid and display (":N"); on
# failure it returns 1 with the reason in xvfb_problem. The server picks a free
# display number itself and writes it (to DIR/display) once it is ready, so
# scripts running side by side never share one. -noreset: by default the server
# resets when its last client leaves, and drops a client that connects during
# the reset (the next run of the demo then finds no display).
start_xvfb() {
    xvfb_problem=
    Xvfb -displayfd 3 -noreset -screen 0 "$2" -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # Up to 60 s of wall time while the server runs: a busy machine starts it slowly.
    local deadline=$((${EPOCHREALTIME/./} + 60000000))
    until [ -s "$1/display" ] || ! kill -0 "$xvfb_pid" 2>/dev/null || ((${EPOCHREALTIME/./} > deadline)); do
        sleep 0.05
    done
    [ -s "$1/display" ] || { xvfb_problem="Xvfb did not start: $(tail -n 1 "$1/xvfb.log")"; return 1; }
    display=":$(head -n 1 "$1/display")"
    xdpyinfo -display "$display" >/dev/null 2>&1 || { xvfb_problem="Xvfb did not answer on $display"; return 1; }
}
