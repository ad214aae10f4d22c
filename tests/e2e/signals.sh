#!/usr/bin/env bash
# Signals and broken encoders: SIGHUP, SIGINT and SIGTERM stop a sound track, a
# shot or a video capture within a few seconds, leave nothing behind and end
# the program by that same signal; an encoder that reads nothing (even one that
# ignores SIGTERM) cannot hold a capture; an encoder that dies fails it with one
# line. Fake encoders stand in for ffmpeg on PATH. Each run gets the stop
# signals at their default actions, whatever this script inherited (nohup, a
# background job), so that every case runs.
# Usage: signals.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source "$(dirname "$0")/deadline.bash"
work=$(mktemp -d)
demo_pid=
trap '[ -n "$demo_pid" ] && kill -KILL "$demo_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "signals: $*" >&2; exit 1; }
demo="$build/nightglow"
[ -x "$build/pipe_full" ] || fail "$build/pipe_full is missing (it is built with the demo)"

# Fake encoders: each writes its pid to $MARK when it has started, then
#   stall: never reads its input;  deaf: the same, deaf to SIGTERM;
#   drain: reads all of it (the pid comes after that) but never ends;  die: exits at once.
mkdir "$work/stall" "$work/deaf" "$work/drain" "$work/die" "$work/out"
printf '#!/bin/sh\necho $$ >"$MARK"\nexec sleep 600\n' >"$work/stall/ffmpeg"
printf '#!/bin/sh\ncat >/dev/null\necho $$ >"$MARK"\nexec sleep 600\n' >"$work/drain/ffmpeg"
printf '#!/bin/sh\ntrap "" TERM\necho $$ >"$MARK"\nwhile :; do sleep 1; done\n' >"$work/deaf/ffmpeg"
printf '#!/bin/sh\necho $$ >"$MARK"\necho "fake encoder: broken" >&2\nexit 1\n' >"$work/die/ffmpeg"
chmod +x "$work"/*/ffmpeg
export MARK="$work/mark"

# catches PID SIGNAL_NUMBER: PID is the demo (no longer the shell that starts
# it) and has its handler for the signal in place.
catches() {
    [ "/proc/$1/exe" -ef "$demo" ] || return 1
    local caught
    caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
    (( (16#${caught:-0} >> ($2 - 1)) & 1 ))
}

# run_case SIGNAL ENCODER_DIR READY LIMIT_S DEMO_ARGS...: starts the run with the fake
# encoders first on PATH and the signal at its default action, waits until the
# run catches the signal and READY (a command) holds, sends the signal, and
# expects the run to end by it within LIMIT_S seconds (longer in proportion on an
# oversubscribed machine) with one line and no files left.
run_case() {
    local signal=$1 encoders=$2 ready=$3 limit=$4
    shift 4
    local number
    number=$(kill -l "$signal")
    rm -f "$MARK"
    PATH="$work/$encoders:$PATH" "${default_signals[@]}" "$demo" "$@" 2>"$work/err" &
    demo_pid=$!
    wait_until 60 eval "catches $demo_pid $number && $ready" || fail "'$*' never got under way ($ready)"
    local allowed
    allowed=$(allowed_ms $((limit * 1000)))
    local start=${EPOCHREALTIME/./}
    kill -"$signal" "$demo_pid"
    { wait "$demo_pid"; } 2>/dev/null  # without the shell's note on how the job ended
    local status=$? took_ms=$(((${EPOCHREALTIME/./} - start) / 1000))
    demo_pid=
    [ "$status" -eq $((128 + number)) ] || { cat "$work/err"; fail "SIG$signal: '$*' exited with $status"; }
    [ "$took_ms" -le "$allowed" ] || fail "SIG$signal: '$*' took $took_ms ms to stop (allowed: $allowed ms)"
    echo "signals: SIG$signal stopped '${*/#$work\//}' (encoder: $encoders) in $took_ms ms"
    grep -q "^nightglow: interrupted by SIG$signal$" "$work/err" || { cat "$work/err"; fail "SIG$signal: '$*' did not say so"; }
    [ -z "$(ls -A "$work/out")" ] || fail "SIG$signal: '$*' left $(ls -A "$work/out")"
    if [ -s "$MARK" ] && kill -0 "$(cat "$MARK")" 2>/dev/null; then
        fail "SIG$signal: '$*' left its encoder running"
    fi
}

under_way() { [ -n "$(ls -A "$work/out")" ]; }  # the run has opened its output
started() { [ -s "$MARK" ]; }                   # the encoder runs
# The encoder runs and its input is full: the run waits for room.
held_up() { started && "$build/pipe_full" "$(cat "$MARK")" 0; }

run_case HUP stall under_way 2 --wav "$work/out/t.wav" --to 600000
run_case INT stall true 2 --shot 600000 "$work/out/s.png"
run_case TERM stall held_up 2 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case HUP deaf held_up 5 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case INT deaf held_up 5 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case TERM drain started 2 --capture "$work/out/v.mp4" --size 640x480 --to 2000

# An encoder that dies: the frames meet a closed pipe (SIGPIPE is no death here).
rm -f "$MARK"
PATH="$work/die:$PATH" "$demo" --capture "$work/out/v.mp4" --size 640x480 --to 2000 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || { cat "$work/err"; fail "a dying encoder gave status $status"; }
grep -q "^nightglow: ffmpeg could not encode" "$work/err" || { cat "$work/err"; fail "a dying encoder was not reported"; }
[ -z "$(ls -A "$work/out")" ] || fail "a dying encoder left $(ls -A "$work/out")"
echo "signals: all checks passed"
