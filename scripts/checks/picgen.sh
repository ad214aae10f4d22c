#!/usr/bin/env bash
# Regenerates the built-in pictures with picgen into a temporary folder and
# compares them byte for byte with the committed ones in data/pictures; two
# outputs that are one file (through a link) are refused with status 2.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/picgen" "$tmp"
status=0
for name in logo.pcx banner.pcx font.pcx backdrop.pcx title.pcx stamps.bin; do
    if ! cmp -s "$tmp/$name" "data/pictures/$name"; then
        echo "picgen: data/pictures/$name differs from the generated one" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] || exit "$status"
echo "picgen: pictures match"

mkdir "$tmp/clash"
ln -s banner.pcx "$tmp/clash/logo.pcx"
set +e
"$build/picgen" "$tmp/clash" 2> "$tmp/err"
code=$?
set -e
if [ "$code" != 2 ] || [ "$(wc -l < "$tmp/err")" != 1 ] || [ "$(ls -A "$tmp/clash")" != logo.pcx ]; then
    echo "picgen: a picture linked to another should be refused with status 2 and one line (status $code: $(cat "$tmp/err"))" >&2
    exit 1
fi
echo "picgen: outputs that are one file are refused"
