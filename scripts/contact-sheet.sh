#!/usr/bin/env bash
# One shot every 4 s of SceneTime (0 to 192000), each the Canvas part of the
# frame at half size with its time underneath, five to a row.
# With --gentle, the moments where the reduced-flash mode draws differently,
# each as a pair: the usual frame on the left, the gentle one on the right.
# Usage: scripts/contact-sheet.sh [--gentle] OUT.png (after a build; needs ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=false
if [ "${1:-}" = --gentle ]; then
    pairs=true
    shift
fi
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=$(fc-match -f '%{file}' monospace 2>/dev/null || true)
# shot TIME NAME LABEL [OPTION]: the Canvas part at half size, labelled.
shot() {
    build/nightglow --shot "$1" "$work/$2.png" ${4:+"$4"} 2>/dev/null
    convert "$work/$2.png" -crop 640x280+0+100 +repage -resize 50% \
        -background black -gravity south -splice 0x16 \
        ${font:+-font "$font"} -fill '#9ab' -pointsize 12 -annotate +0+1 "$3" "$work/c_$2.png"
    echo -n "." >&2
}
if $pairs; then
    for t in 25000 40400 41200 42400 113600 114600 116000 117200 121000 125000; do
        name=$(printf %06d "$t")
        shot "$t" "${name}_a" "$((t / 100 / 10)).$((t / 100 % 10)) s"
        shot "$t" "${name}_b" "$((t / 100 / 10)).$((t / 100 % 10)) s, gentle" --gentle
    done
    echo >&2
    montage "$work"/c_*.png -tile 2x -geometry +2+2 -background '#111' "$out"
    exit 0
fi
for t in $(seq 0 4000 192000); do
    name=$(printf %06d "$t")
    shot "$t" "$name" "$((t / 1000)) s"
done
echo >&2
montage "$work"/c_*.png -tile 5x -geometry +2+2 -background '#111' "$out"
