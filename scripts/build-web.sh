#!/usr/bin/env bash
# Builds the presentation for web browsers into build-web/ (index.html,
# nightglow.js, nightglow.wasm): serve that folder with any static server, or
# cross-origin isolated (smoother sound path) with scripts/serve-web.py
# Needs Debian's emscripten package (scripts/install-deps.sh --web installs it).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v emcmake >/dev/null; then
    echo "build-web: Emscripten is missing (Debian package emscripten; scripts/install-deps.sh --web)" >&2
    exit 1
fi
# Debian's Emscripten runs its JavaScript tools with the machine's node and
# looks for their modules (acorn and others) among Debian's node modules; a
# node from elsewhere does not search there by itself.
if [ -d /usr/share/nodejs ]; then
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
fi
emcmake cmake -S web -B build-web-cmake -DCMAKE_BUILD_TYPE=Release -DWEB_OUTPUT_DIR="$PWD/build-web" >/dev/null
cmake --build build-web-cmake -j"$(nproc)"
for f in index.html nightglow.js nightglow.wasm; do
    [ -s "build-web/$f" ] || { echo "build-web: build-web/$f is missing" >&2; exit 1; }
done
raw=$(cat build-web/nightglow.js build-web/nightglow.wasm build-web/index.html | wc -c)
gz=$(for f in index.html nightglow.js nightglow.wasm; do gzip -9c "build-web/$f"; done | wc -c)
echo "build-web: build-web/ is ready ($raw bytes, $gz gzipped); serve it with: scripts/serve-web.py"
