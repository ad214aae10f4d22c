#!/usr/bin/env bash
# modrender's command line: usage errors and an output that is an input exit 2,
# unreadable or refused files exit 1, each with one line and leaving no output;
# an interrupt leaves nothing behind, --builtin is the committed song, stems add
# up to the mix, and renders are deterministic.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
bin="$build/modrender"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "modrender check: $*" >&2; exit 1; }
status() { set +e; "$@" > /dev/null 2> "$tmp/err"; echo $?; set -e; }

[ "$(status "$bin")" = 2 ] || fail "no arguments should exit 2"
[ "$(status "$bin" --seconds -3 a b)" = 2 ] || fail "a negative length should exit 2"
[ "$(status "$bin" --bogus a b)" = 2 ] || fail "an unknown option should exit 2"
[ "$(status "$bin" --help)" = 0 ] || fail "--help should exit 0"
[ "$(status "$bin" "$tmp/missing.mxm" "$tmp/out.wav")" = 1 ] || fail "a missing module should exit 1"
[ "$(wc -l < "$tmp/err")" = 1 ] || fail "the error should be one line"
head -c 20000 /dev/urandom > "$tmp/noise.mxm"
[ "$(status "$bin" "$tmp/noise.mxm" "$tmp/out.wav")" = 1 ] || fail "a refused module should exit 1"
[ ! -e "$tmp/out.wav" ] && [ -z "$(ls "$tmp" | grep -v -e noise -e err -e short)" ] || fail "a refused module left a file"
printf '\377\377\377\000\001\002' > "$tmp/short.sbs"  # 16 million blocks in six bytes
[ "$(status "$bin" --stream "$tmp/short.sbs" data/music/module.mxm "$tmp/out.wav")" = 1 ] ||
    fail "a broken stream should exit 1"
[ "$(status "$bin" --stream data/music/samples.sbs data/music/module.mxm "$tmp/no/such/dir/out.wav")" = 1 ] ||
    fail "an unwritable output should exit 1"

[ "$(status "$bin" --builtin --stream data/music/samples.sbs "$tmp/out.wav")" = 2 ] ||
    fail "--builtin with --stream should exit 2"
[ "$(status "$bin" --builtin data/music/module.mxm "$tmp/out.wav")" = 2 ] || fail "--builtin with a module should exit 2"
# An output that is an input (the module or the stream, by name or through a
# link) is refused with status 2 and one line before any work; the inputs stay.
cp data/music/module.mxm "$tmp/m.mxm"
cp data/music/samples.sbs "$tmp/s.sbs"
ln -s m.mxm "$tmp/link.wav"
for args in "--stream $tmp/s.sbs $tmp/m.mxm $tmp/m.mxm" "--stream $tmp/s.sbs $tmp/m.mxm $tmp/s.sbs" \
    "--stream $tmp/s.sbs $tmp/m.mxm $tmp/link.wav" "$tmp/m.mxm $tmp/./m.mxm"; do
    # shellcheck disable=SC2086
    [ "$(status "$bin" $args)" = 2 ] && [ "$(wc -l < "$tmp/err")" = 1 ] || fail "modrender $args should exit 2 with one line"
    cmp -s "$tmp/m.mxm" data/music/module.mxm && cmp -s "$tmp/s.sbs" data/music/samples.sbs ||
        fail "modrender $args overwrote an input"
done
rm -f "$tmp/m.mxm" "$tmp/s.sbs" "$tmp/link.wav"
{ cat tests/fuzz/seeds_module/small0.mxm; head -c 1048576 /dev/zero; } > "$tmp/huge.mxm"
[ "$(status "$bin" "$tmp/huge.mxm" "$tmp/out.wav")" = 1 ] && grep -q "1 MB module image" "$tmp/err" ||
    fail "a module larger than the module image should exit 1 and say so"
rm -f "$tmp/huge.mxm"

# --builtin is the song the program carries: the committed module and stream.
"$bin" --builtin "$tmp/builtin.wav"
"$bin" --stream data/music/samples.sbs data/music/module.mxm "$tmp/files.wav"
cmp -s "$tmp/builtin.wav" "$tmp/files.wav" || fail "--builtin differs from the module and stream under data/music"
[ "$(stat -c %s "$tmp/builtin.wav")" -gt $((44 + 10 * 44100 * 4)) ] || fail "the built-in song's pass is too short"
"$bin" --builtin --seconds 2.5 "$tmp/short.wav"
[ "$(stat -c %s "$tmp/short.wav")" = $((44 + 110250 * 4)) ] || fail "--builtin --seconds 2.5: wrong length"
cmp -s -n $((110250 * 4)) -i 44:44 "$tmp/short.wav" "$tmp/builtin.wav" || fail "--seconds changed the samples"
rm -f "$tmp"/*.wav

# A module whose samples end with the file reads zeros behind them, as in the
# program's module image: the seeds end with four zero bytes, and renders without
# them are the same.
seed=tests/fuzz/seeds_module/small0.mxm
head -c $(($(stat -c %s "$seed") - 4)) "$seed" > "$tmp/trimmed.mxm"
"$bin" --seconds 3 "$seed" "$tmp/a.wav"
"$bin" --seconds 3 "$tmp/trimmed.mxm" "$tmp/b.wav"
cmp -s "$tmp/a.wav" "$tmp/b.wav" || fail "a module without trailing zeros renders differently"

# An interrupt leaves nothing behind. The render gets SIGINT at its default (a
# background job of a script would have it ignored, and an ignored stop signal
# stays ignored), and is interrupted once its temporary exists.
env --default-signal=INT "$bin" --seconds 20000 "$seed" "$tmp/long.wav" 2> /dev/null &
pid=$!
for _ in $(seq 600); do
    compgen -G "$tmp/.long.wav.tmp*" >/dev/null && break
    sleep 0.05
done
kill -INT "$pid"
set +e
wait "$pid"
code=$?
set -e
[ "$code" = 130 ] || fail "an interrupted render should end by its SIGINT (status $code)"
[ -z "$(ls "$tmp" | grep long)" ] || fail "an interrupted render left a file: $(ls "$tmp")"

# Outputs: '-' and a FIFO get the bytes a file gets (the length is known, so the
# first header is already right); /dev/full fails with one line; a FIFO whose
# reader has stalled does not hold up an interrupt.
"$bin" --builtin --seconds 2.5 "$tmp/file.wav"
"$bin" --builtin --seconds 2.5 - > "$tmp/stdout.wav"
mkfifo "$tmp/fifo"
cat "$tmp/fifo" > "$tmp/fifo.wav" &
reader=$!
"$bin" --builtin --seconds 2.5 "$tmp/fifo"
wait "$reader"
cmp -s "$tmp/file.wav" "$tmp/stdout.wav" || fail "'-' gave other bytes than a file"
cmp -s "$tmp/file.wav" "$tmp/fifo.wav" || fail "a FIFO got other bytes than a file"
[ -p "$tmp/fifo" ] || fail "the FIFO was replaced"
[ "$(status "$bin" --builtin --seconds 1 /dev/full)" = 1 ] && [ "$(wc -l < "$tmp/err")" = 1 ] ||
    fail "/dev/full should exit 1 with one line"
exec 3<> "$tmp/fifo"  # a reader that never reads
env --default-signal=INT "$bin" --builtin --seconds 60 "$tmp/fifo" 2> /dev/null &
pid=$!
for _ in $(seq 600); do  # until the render waits for room in the pipe
    grep -q pipe "/proc/$pid/wchan" 2>/dev/null && break
    sleep 0.05
done
kill -INT "$pid"
set +e
wait "$pid"
code=$?
set -e
exec 3<&-
[ "$code" = 130 ] || fail "an interrupt while the FIFO's reader stalls should end the render (status $code)"
rm -f "$tmp"/*.wav "$tmp/fifo"

# Stems: one WAV per instrument (or per channel) beside the mix, adding up to it
# sample for sample, the mix the plain render's bytes (the whole pass of the
# built-in song, and a seed module with --seconds); --separation 100 is the mix
# as it is, 0 gives both sides the same; bad values exit 2 and write nothing.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
add_up() {  # DIR: the stems' sum is the mix
    "$python" - "$1" <<'PY'
import glob, sys, wave
import numpy as np
def read(path):
    with wave.open(path) as w:
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
mix = read(sys.argv[1] + "/mix.wav")
stems = sorted(glob.glob(sys.argv[1] + "/instrument-*.wav") + glob.glob(sys.argv[1] + "/channel-*.wav"))
total = sum(read(p) for p in stems)
sys.exit(0 if len(stems) > 1 and total.shape == mix.shape and (total == mix).all() and mix.any() else 1)
PY
}
"$bin" --builtin "$tmp/builtin.wav"
mkdir "$tmp/stems" "$tmp/channels" "$tmp/seed" "$tmp/mono"
"$bin" --builtin --stems "$tmp/stems" 2> /dev/null
[ "$(ls "$tmp/stems" | tr '\n' ' ')" = "instrument-01.wav instrument-02.wav instrument-03.wav instrument-04.wav instrument-05.wav instrument-06.wav instrument-07.wav instrument-08.wav instrument-09.wav instrument-10.wav mix.wav " ] ||
    fail "--stems wrote $(ls "$tmp/stems")"
cmp -s "$tmp/stems/mix.wav" "$tmp/builtin.wav" || fail "--stems: the mix differs from the plain render"
add_up "$tmp/stems" || fail "--stems: the instruments do not add up to the mix"
"$bin" --stream data/music/samples.sbs data/music/module.mxm --stems "$tmp/channels" --channels --seconds 20 2> /dev/null
[ "$(ls "$tmp/channels" | grep -c '^channel-..\.wav$')" = 20 ] || fail "--channels wrote $(ls "$tmp/channels")"
cmp -s -n $((20 * 44100 * 4)) -i 44:44 "$tmp/channels/mix.wav" "$tmp/builtin.wav" || fail "--channels: the mix differs"
add_up "$tmp/channels" || fail "--channels: the channels do not add up to the mix"
"$bin" --seconds 3 "$seed" "$tmp/a.wav"
"$bin" --seconds 3 "$seed" --stems "$tmp/seed"
cmp -s "$tmp/a.wav" "$tmp/seed/mix.wav" && add_up "$tmp/seed" || fail "--stems of $seed: not the mix, or no sum"
"$bin" --builtin --seconds 5 --separation 100 "$tmp/wide.wav"
cmp -s -n $((5 * 44100 * 4)) -i 44:44 "$tmp/wide.wav" "$tmp/builtin.wav" || fail "--separation 100 changed the mix"
"$bin" --builtin --seconds 5 --separation 0 --stems "$tmp/mono" --channels
add_up "$tmp/mono" || fail "--separation 0: the channels do not add up to the mix"
"$python" -c "
import sys, wave, numpy as np
w = wave.open(sys.argv[1]); x = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2)
sys.exit(0 if x.any() and (x[:, 0] == x[:, 1]).all() else 1)" "$tmp/mono/mix.wav" || fail "--separation 0 is not mono"
[ "$(status "$bin" --builtin --stems "$tmp/bad" "$tmp/bad.wav")" = 2 ] && [ ! -e "$tmp/bad" ] ||
    fail "--stems with an OUT.wav as well should exit 2"
for args in "--separation 101" "--separation -1" "--separation 5x" "--channels"; do
    # shellcheck disable=SC2086
    [ "$(status "$bin" --builtin $args "$tmp/bad.wav")" = 2 ] && [ "$(wc -l < "$tmp/err")" = 1 ] ||
        fail "modrender $args should exit 2 with one line"
done
[ ! -e "$tmp/bad.wav" ] || fail "a bad option left a file"
[ "$(status "$bin" --builtin --stems "$tmp/no/such/dir")" = 1 ] && [ "$(wc -l < "$tmp/err")" = 1 ] ||
    fail "a missing stems folder should exit 1 with one line"
mkdir "$tmp/full"
ln -s /dev/full "$tmp/full/instrument-03.wav"
[ "$(status "$bin" --builtin --seconds 2 --stems "$tmp/full")" = 1 ] &&
    [ "$(ls -A "$tmp/full")" = instrument-03.wav ] || fail "a stem that cannot be written should leave no other file"
rm -rf "$tmp/stems" "$tmp/channels" "$tmp/seed" "$tmp/mono" "$tmp/full" "$tmp"/*.wav

# Deterministic, and --seconds gives the length asked for.
for seed in tests/fuzz/seeds_module/*.mxm; do
    "$bin" --seconds 3 "$seed" "$tmp/a.wav"
    "$bin" --seconds 3 "$seed" "$tmp/b.wav"
    cmp -s "$tmp/a.wav" "$tmp/b.wav" || fail "two renders of $seed differ"
    [ "$(stat -c %s "$tmp/a.wav")" = $((44 + 3 * 44100 * 4)) ] || fail "$seed: wrong length"
done
echo "modrender: command line and renders as expected"
