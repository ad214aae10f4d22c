#!/usr/bin/env bash
# Signals and broken encoders: SIGHUP, SIGINT and SIGTERM stop a sound track, a
# shot or a video capture within a few seconds, leave nothing behind and end
# the program by that same signal; an encoder that reads nothing (even one that
# ignores SIGTERM) cannot hold a capture; an encoder that dies fails it with one
# line. Fake encoders stand in for ffmpeg on PATH.
# Usage: signals.sh BUILD_DIR
set -u
set -m  # job control: background jobs keep SIGINT instead of ignoring it
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "signals: $*" >&2; exit 1; }
demo="$build/nightglow"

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

ignored_at_start=$(awk '/^SigIgn:/ { print $2 }' /proc/$$/status)
ignored() { (( (16#$ignored_at_start >> ($1 - 1)) & 1 )); }

# Waits until the condition holds (checked every 20 ms) or 10 s have passed.
wait_for() {
    for _ in $(seq 500); do
        eval "$1" && return 0
        sleep 0.02
    done
    return 1
}

# run_case SIGNAL ENCODER_DIR READY LIMIT_S DEMO_ARGS...: starts the run with the fake
# encoders first on PATH, waits until READY holds, sends the signal, and expects
# the run to end by it within LIMIT_S seconds with one line and no files left.
run_case() {
    local signal=$1 encoders=$2 ready=$3 limit=$4
    shift 4
    local number
    number=$(kill -l "$signal")
    if ignored "$number"; then
        echo "signals: SIG$signal is ignored by whoever started this test; its case is skipped"
        return
    fi
    rm -f "$MARK"
    PATH="$work/$encoders:$PATH" "$demo" "$@" 2>"$work/err" &
    local pid=$!
    wait_for "$ready" || { kill -KILL "$pid"; fail "'$*' never got under way"; }
    local start=${EPOCHREALTIME/./}
    kill -"$signal" "$pid"
    { wait "$pid"; } 2>/dev/null  # without the shell's note on how the job ended
    local status=$? took_ms=$(((${EPOCHREALTIME/./} - start) / 1000))
    [ "$status" -eq $((128 + number)) ] || { cat "$work/err"; fail "SIG$signal: '$*' exited with $status"; }
    [ "$took_ms" -le $((limit * 1000)) ] || fail "SIG$signal: '$*' took $took_ms ms to stop"
    echo "signals: SIG$signal stopped '${*/#$work\//}' (encoder: $encoders) in $took_ms ms"
    grep -q "^nightglow: interrupted by SIG$signal$" "$work/err" || { cat "$work/err"; fail "SIG$signal: '$*' did not say so"; }
    [ -z "$(ls -A "$work/out")" ] || fail "SIG$signal: '$*' left $(ls -A "$work/out")"
    if [ -s "$MARK" ] && kill -0 "$(cat "$MARK")" 2>/dev/null; then
        fail "SIG$signal: '$*' left its encoder running"
    fi
}

under_way() { [ -n "$(ls -A "$work/out")" ]; }   # the run has opened its output
started() { [ -s "$MARK" ]; }                    # the encoder runs (and its input is full soon)

run_case HUP stall under_way 2 --wav "$work/out/t.wav" --to 600000
run_case INT stall "sleep 1" 2 --shot 600000 "$work/out/s.png"
run_case TERM stall "started && sleep 0.3" 2 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case HUP deaf "started && sleep 0.3" 5 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case INT deaf "started && sleep 0.3" 5 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case TERM drain started 2 --capture "$work/out/v.mp4" --size 640x480 --to 2000

# An encoder that dies: the frames meet a closed pipe (SIGPIPE is no death here).
rm -f "$MARK"
PATH="$work/die:$PATH" "$demo" --capture "$work/out/v.mp4" --size 640x480 --to 2000 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || { cat "$work/err"; fail "a dying encoder gave status $status"; }
grep -q "^nightglow: ffmpeg could not encode" "$work/err" || { cat "$work/err"; fail "a dying encoder was not reported"; }
[ -z "$(ls -A "$work/out")" ] || fail "a dying encoder left $(ls -A "$work/out")"
echo "signals: all checks passed"
