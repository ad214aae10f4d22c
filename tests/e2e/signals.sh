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
mkdir "$work/stall" "$work/deaf" "$work/drain" "$work/die" "$work/mute" "$work/out"
printf '#!/bin/sh\necho $$ >"$MARK"\nexec sleep 600\n' >"$work/stall/ffmpeg"
printf '#!/bin/sh\ncat >/dev/null\necho $$ >"$MARK"\nexec sleep 600\n' >"$work/drain/ffmpeg"
printf '#!/bin/sh\ntrap "" TERM\necho $$ >"$MARK"\nwhile :; do sleep 1; done\n' >"$work/deaf/ffmpeg"
printf '#!/bin/sh\necho $$ >"$MARK"\necho "fake encoder: broken" >&2\nexit 1\n' >"$work/die/ffmpeg"
printf '#!/bin/sh\necho $$ >"$MARK"\nexit 1\n' >"$work/mute/ffmpeg"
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

started() { [ -s "$MARK" ]; }                   # the encoder runs
# The encoder runs and its input is full: the run waits for room.
held_up() { started && "$build/pipe_full" "$(cat "$MARK")" 0; }

# A whole --wav takes a fraction of a second: it writes into a pipe that is
# never read (the shell holds its reading end), so that the signal finds it
# held up however fast the machine is.
mkfifo "$work/never_read"
exec 7<>"$work/never_read"
wav_held_up() { "$build/pipe_full" "$demo_pid" 7; }
run_case HUP stall wav_held_up 2 --wav /dev/fd/7 --to 600000
exec 7>&-
# (A shot runs the frames before its time unseen, quickly: at 240 fps there
# are enough of them for the signal to come while they run.)
run_case INT stall true 2 --shot 600000 "$work/out/s.png" --fps 240
run_case TERM stall held_up 2 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case HUP deaf held_up 5 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case INT deaf held_up 5 --capture "$work/out/v.mp4" --size 640x480 --to 2000
run_case TERM drain started 2 --capture "$work/out/v.mp4" --size 640x480 --to 2000

# An encoder that dies: the frames meet a closed pipe (SIGPIPE is no death here);
# its own message is passed on, and one that gives none is said to have given none.
for encoder in "die:its message is above" "mute:gave no reason"; do
    rm -f "$MARK"
    PATH="$work/${encoder%%:*}:$PATH" "$demo" --capture "$work/out/v.mp4" --size 640x480 --to 2000 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || { cat "$work/err"; fail "a dying encoder (${encoder%%:*}) gave status $status"; }
    grep -q "^nightglow: ffmpeg could not encode .*${encoder#*:}" "$work/err" ||
        { cat "$work/err"; fail "a dying encoder (${encoder%%:*}) was not reported as such"; }
    [ -z "$(ls -A "$work/out")" ] || fail "a dying encoder left $(ls -A "$work/out")"
done

# A reader that goes away: the programs end as cat does, by SIGPIPE and without
# a word; when whoever started them ignored SIGPIPE, with one line and status 1.
for program in "$demo --wav - --to 600000" "$build/modrender --builtin -"; do
    env --default-signal=PIPE $program 2>"$work/err" | head -c 10 >/dev/null
    status=${PIPESTATUS[0]}
    [ "$status" -eq 141 ] && [ ! -s "$work/err" ] ||
        { cat "$work/err"; fail "'$program | head' gave status $status"; }
    env --ignore-signal=PIPE $program 2>"$work/err" | head -c 10 >/dev/null
    status=${PIPESTATUS[0]}
    [ "$status" -eq 1 ] && [ "$(grep -c . "$work/err")" -eq 1 ] && grep -q "Broken pipe" "$work/err" ||
        { cat "$work/err"; fail "'$program | head' with SIGPIPE ignored gave status $status"; }
done
echo "signals: a closed pipe ends both programs by SIGPIPE, or with one line when it is ignored"

# What goes to the standard output must arrive: --help and --version into a full
# device fail with one line.
for program in "$demo" "$build/modrender"; do
    for option in --help --version; do
        status=0
        "$program" "$option" >/dev/full 2>"$work/err" || status=$?
        [ "$status" -eq 1 ] && [ "$(grep -c . "$work/err")" -eq 1 ] && grep -q "No space left" "$work/err" ||
            { cat "$work/err"; fail "'$program $option >/dev/full' gave status $status"; }
    done
done

# A run killed outright leaves its temporary; the next run of the same output
# removes it, and leaves another output's alone.
env --default-signal=HUP,INT,TERM "$demo" --wav "$work/out/k.wav" --to 600000 2>/dev/null &
pid=$!
wait_until 60 eval 'compgen -G "$work/out/.k.wav.tmp*" >/dev/null' || { kill -KILL "$pid"; fail "the run made no temporary"; }
kill -KILL "$pid"
wait "$pid" 2>/dev/null
: >"$work/out/.other.wav.tmpABCDEF"
"$demo" --wav "$work/out/k.wav" --to 1000 2>/dev/null || fail "the run after a killed one failed"
[ "$(ls -A "$work/out" | tr '\n' ' ')" = ".other.wav.tmpABCDEF k.wav " ] ||
    fail "after a killed run and another: $(ls -A "$work/out")"
rm -f "$work/out"/* "$work/out"/.other*
echo "signals: all checks passed"
