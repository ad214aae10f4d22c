#!/usr/bin/env bash
# Regenerates the built-in pictures with build/picgen into a temporary folder and
# compares them byte for byte with the committed ones in data/pictures.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/picgen "$tmp"
status=0
for name in logo.pcx banner.pcx font.pcx backdrop.pcx title.pcx stamps.bin; do
    if ! cmp -s "$tmp/$name" "data/pictures/$name"; then
        echo "picgen: data/pictures/$name differs from the generated one" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "picgen: pictures match"
exit "$status"
