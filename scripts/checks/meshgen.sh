#!/usr/bin/env bash
# Regenerates the stored meshes into a temporary folder and compares them byte
# for byte with the committed ones under data/meshes/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$build/meshgen" "$root/tools/meshgen/meshes.txt" "$tmp" 2>/dev/null
for name in meshes.bin; do
    if ! cmp -s "$tmp/$name" "$root/data/meshes/$name"; then
        echo "meshgen: data/meshes/$name differs from what tools/meshgen builds" >&2
        exit 1
    fi
done
echo "meshgen: data/meshes matches the generator"
