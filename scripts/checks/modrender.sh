#!/usr/bin/env bash
# modrender's command line: usage errors exit 2, unreadable or refused files exit 1
# with one line and leave no output, and renders are deterministic.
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

# Deterministic, and --seconds gives the length asked for.
for seed in tests/fuzz/seeds_module/*.mxm; do
    "$bin" --seconds 3 "$seed" "$tmp/a.wav"
    "$bin" --seconds 3 "$seed" "$tmp/b.wav"
    cmp -s "$tmp/a.wav" "$tmp/b.wav" || fail "two renders of $seed differ"
    [ "$(stat -c %s "$tmp/a.wav")" = $((44 + 3 * 44100 * 4)) ] || fail "$seed: wrong length"
done
echo "modrender: command line and renders as expected"
