# Sourced by the end-to-end scripts: waiting for a condition under a deadline,
# and starting a program with the stop signals at their default actions.

# wait_until SECONDS COMMAND [ARGS...]: runs COMMAND in this shell until it
# succeeds (status 0) or SECONDS of wall time have passed (status 1), every
# $poll_every seconds (0.05 unless set, e.g. `poll_every=0.5 wait_until ...` for
# a costly look). The deadline is on the clock, not a count of tries, so that
# slow tries on a busy machine do not stretch it.
wait_until() {
    local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000))
    shift
    until "$@"; do
        ((${EPOCHREALTIME/./} < deadline)) || return 1
        sleep "${poll_every:-0.05}"
    done
}

# allowed_ms MS: a limit on how soon the program responds, MS on a machine with
# time to spare, stretched in proportion when the processors are oversubscribed
# (last minute's load average per processor above 1), as the program then
# waits its turn for a processor.
allowed_ms() {
    local load cores
    read -r load _ </proc/loadavg
    load=$((10#${load/./}))  # in hundredths: the average has two decimals
    cores=$(nproc)
    if ((load > cores * 100)); then echo $(($1 * load / (cores * 100))); else echo "$1"; fi
}

# Put before a program started in the background: it runs (as the same process,
# so that $! is its pid) with SIGHUP, SIGINT and SIGTERM at their default
# actions, whatever this script inherited: nohup ignores SIGHUP, and a shell
# without job control ignores SIGINT in its background jobs, and bash cannot
# undo an ignore it started with.
default_signals=(env "--default-signal=HUP,INT,TERM")
"${default_signals[@]}" true 2>/dev/null || {
    echo "e2e: 'env --default-signal' is missing (coreutils 8.31 or later has it)" >&2
    exit 1
}
