#!/usr/bin/env bash
# One shot every 4 s of SceneTime (0 to 192000), each the Canvas part of the
# frame at half size with its time underneath, five to a row.
# Usage: scripts/contact-sheet.sh OUT.png (after a build; needs ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=$(fc-match -f '%{file}' monospace 2>/dev/null || true)
for t in $(seq 0 4000 192000); do
    name=$(printf %06d "$t")
    build/nightglow --shot "$t" "$work/$name.png" 2>/dev/null
    convert "$work/$name.png" -crop 640x280+0+100 +repage -resize 50% \
        -background black -gravity south -splice 0x16 \
        ${font:+-font "$font"} -fill '#9ab' -pointsize 12 -annotate +0+1 "$((t / 1000)) s" "$work/c_$name.png"
    echo -n "." >&2
done
echo >&2
montage "$work"/c_*.png -tile 5x -geometry +2+2 -background '#111' "$out"
