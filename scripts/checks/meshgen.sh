#!/usr/bin/env bash
# Regenerates the stored meshes into a temporary folder and compares them byte
# for byte with the committed ones under data/meshes/; then feeds meshgen bad
# parameter files and outputs that would overwrite its input.
#   scripts/checks/meshgen.sh [BUILD-DIR]   (default: $BUILD_DIR, else build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "meshgen check: $*" >&2; exit 1; }
# meshgen ARGS..., its status in $code and its stderr in $tmp/err.
run() { set +e; "$build/meshgen" "$@" > /dev/null 2> "$tmp/err"; code=$?; set -e; }
params="$root/tools/meshgen/meshes.txt"
"$build/meshgen" "$params" "$tmp" 2>/dev/null
for name in meshes.bin; do
    if ! cmp -s "$tmp/$name" "$root/data/meshes/$name"; then
        echo "meshgen: data/meshes/$name differs from what tools/meshgen builds" >&2
        exit 1
    fi
done
rm -f "$tmp/meshes.bin"

# Bad parameter files: the committed file with the line of KEY replaced by LINE
# (an empty LINE drops it; KEY + appends LINE, KEY * appends LINE 55 times).
# Each is refused with status 1 and one line on stderr holding REASON, and
# nothing is left in the folder.
mkdir "$tmp/out"
while IFS='|' read -r key line reason; do
    if [ "$key" = + ]; then
        { cat "$params"; echo "$line"; } > "$tmp/bad.txt"
    elif [ "$key" = '*' ]; then
        { cat "$params"; for _ in $(seq 55); do echo "$line"; done; } > "$tmp/bad.txt"
    else
        awk -v k="$key" -v l="$line" '$1 == k && !done { if (l != "") print l; done = 1; next } { print }' "$params" > "$tmp/bad.txt"
    fi
    run "$tmp/bad.txt" "$tmp/out"
    [ "$code" = 1 ] || fail "'$line': status $code, not 1 ($(head -c 300 "$tmp/err"))"
    [ "$(wc -l < "$tmp/err")" = 1 ] || fail "'$line': not one line: $(head -c 300 "$tmp/err")"
    grep -qF -- "$reason" "$tmp/err" || fail "'$line': '$(cat "$tmp/err")' does not say '$reason'"
    [ -z "$(ls -A "$tmp/out")" ] || fail "'$line' left $(ls -A "$tmp/out")"
done <<'CASES'
shell.points|shell.points 0|bad.txt: line 7: shell.points 0 outside 4..16385
shell.points|shell.points -5|line 7: shell.points -5 outside 4..16385
shell.points|shell.points -0|line 7: shell.points -0 outside 4..16385
shell.points|shell.points 1e-300|line 7: shell.points 1e-300 outside 4..16385
shell.points|shell.points 1e308|line 7: shell.points 1e308 outside 4..16385
shell.points|shell.points 1e999|line 7: shell.points 1e999 outside 4..16385
shell.points|shell.points 100000000|line 7: shell.points 100000000 outside 4..16385
shell.points|shell.points 2000000000|line 7: shell.points 2000000000 outside 4..16385
shell.points|shell.points 602.5|line 7: shell.points 602.5 is not a whole number
shell.points|shell.points 600|line 7: shell.points 600 would give mesh1 600 vertices and 1196 faces, not its 602 and 1200
shell.points|shell.points nan|line 7: shell.points 'nan' is not a number
shell.points|shell.points 6O2|line 7: shell.points '6O2' is not a number
shell.points|shell.points|line 7: shell.points takes 1 number, not 0
shell.core|shell.core 205 7|line 8: shell.core takes 1 number, not 2
shell.core|shell.core 205000000000000000000000000000000000000000000000000000000000000000|line 8: shell.core 2050000000000000000000000000000000000000… outside 1..32767
shell.core||shell.core is missing
shell.core|shell.cores 205|line 8: unknown parameter 'shell.cores'
+|shell.points 602|line 55: shell.points given again (first on line 7)
+|moon.tilt 0|line 55: moon.tilt given again (first on line 30)
shell.bump|shell.bump 10 20 1.55|line 13: shell.bump takes 4 numbers, not 3
shell.bump|shell.bump 10 20 1.55 26 0|line 13: shell.bump takes 4 numbers, not 5
shell.bump|shell.bump 10 20 1.55 0|line 13: shell.bump width 0 outside 1..180
shell.bump|shell.bump 91 20 1.55 26|line 13: shell.bump latitude 91 outside -90..90
*|shell.bump 0 0 0 1|line 109: more than 64 shell.bump lines
moon.outer_points|moon.outer_points 0|line 25: moon.outer_points 0 outside 2..8192
moon.outer_points|moon.outer_points -1|line 25: moon.outer_points -1 outside 2..8192
moon.outer_points|moon.outer_points 1|line 25: moon.outer_points 1 outside 2..8192
moon.inner_points|moon.inner_points 0|line 26: moon.inner_points 0 outside 1..8192
moon.bite_radius|moon.bite_radius 3|line 29: the bite (centre 0.42,-0.24, radius 3) does not cut the outer circle twice
moon.max_x|moon.max_x -900|line 32: moon.max_x -900 is not above moon.min_x -820
moon.back_z|moon.back_z -138|line 36: moon.back_z -138 is not above moon.front_z -138
moon.min_y|moon.min_y 0.5|line 33: moon.min_y 0.5 is not a whole number
spire.rings|spire.rings 1|line 39: spire.rings 1 outside 2..2046
spire.rings|spire.rings 31|spire.rings 31 and spire.blade_rings 9 would give mesh3 358 vertices and 694 faces, not its 350 and 678
spire.waist|spire.waist 1|line 44: spire.waist 1 outside 0..0.99
spire.blade_rings|spire.blade_rings 1e9|line 45: spire.blade_rings 1e9 outside 2..1364
CASES

# A byte that does not print ends an echoed word; the reason still follows.
{ grep -v '^shell.core ' "$params"; printf 'shell.core 2\0005\n'; } > "$tmp/bad.txt"
run "$tmp/bad.txt" "$tmp/out"
[ "$code" = 1 ] && grep -qF "shell.core '2…' is not a number" "$tmp/err" && [ "$(tr -d '\000' < "$tmp/err" | wc -c)" = "$(wc -c < "$tmp/err")" ] ||
    fail "a NUL byte in a value: status $code, '$(tr '\000' @ < "$tmp/err")'"

# An output that is the input is refused with status 2 before anything is read
# or written.
cp "$params" "$tmp/out/meshes.bin"
run "$tmp/out/meshes.bin" "$tmp/out"
[ "$code" = 2 ] && [ "$(wc -l < "$tmp/err")" = 1 ] || fail "parameters read from the output: status $code, $(cat "$tmp/err")"
cmp -s "$params" "$tmp/out/meshes.bin" || fail "parameters read from the output were overwritten"
[ "$(ls -A "$tmp/out")" = meshes.bin ] || fail "a refused output left $(ls -A "$tmp/out")"
echo "meshgen: data/meshes matches the generator, and bad parameters and outputs are refused"
