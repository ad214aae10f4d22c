#!/usr/bin/env bash
# The WebAssembly build in real browsers: builds build-web/ and runs the
# browser tests (tests/web) in headless Chromium and Firefox ESR through
# puppeteer-core: the page's frames against `nightglow --shot` byte for byte, the
# live page with its sound running, its controls and its time range, the
# player's controls, offline use, ?loop, gamepads and a phone-sized screen.
# WEB_BROWSERS=chromium (or firefox) runs one of them.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh --web
if [ ! -x build/nightglow ]; then  # the native program draws the reference shots
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target nightglow -j"$(nproc)"
fi
scripts/build-web.sh
(cd tests/web && npm install --no-save --loglevel=error)
node --test tests/web/live.test.mjs tests/web/controls.test.mjs tests/web/player.test.mjs tests/web/shots.test.mjs
# The page's own server answers with the page, the wasm type and the isolating headers.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
scripts/serve-web.py --port "$port" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
headers=""
for _ in $(seq 50); do
    headers=$(python3 -c 'import sys, urllib.request
r = urllib.request.urlopen(urllib.request.Request(sys.argv[1], method="HEAD"), timeout=5)
print(r.status, r.reason); print(r.headers)' "http://127.0.0.1:$port/nightglow.wasm" 2>/dev/null || true)
    [ -n "$headers" ] && break
    sleep 0.1
done
for want in "200 OK" "application/wasm" "Cross-Origin-Opener-Policy: same-origin" "Cross-Origin-Embedder-Policy: require-corp"; do
    grep -qi "$want" <<<"$headers" || { echo "web: serve-web.py did not answer with '$want'" >&2; exit 1; }
done
kill "$server"
# The web build is reproducible: the service worker's list names each file's hash.
grep -q '"url": "nightglow.wasm", "revision": "' build-web/sw.js || { echo "web: build-web/sw.js lists no files" >&2; exit 1; }
# The photosensitivity measurement's own check, on made-up clips.
scripts/flashcheck.py --self-test
