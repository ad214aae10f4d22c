#!/usr/bin/env bash
# Builds the presentation for web browsers into build-web/ (index.html,
# nightglow.js, nightglow.wasm, the icons, the web app manifest and the service
# worker that keeps it all for offline use): serve that folder with any static
# server, or cross-origin isolated (smoother sound path) with scripts/serve-web.py
# Needs Debian's emscripten package and npm (scripts/install-deps.sh --web
# installs them), and the native picture generator for the icons (built into
# build/ when it is not there yet).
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

# The icon the package installs, drawn by the native picture generator: 48
# pixels for the tab, 192 and 512 for the installed app.
picgen=build/picgen
if [ ! -x "$picgen" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target picgen -j"$(nproc)"
fi
for size in 48 192 512; do
    "$picgen" --icon "$size" "build-web/icon-$size.png"
done
cp web/manifest.webmanifest build-web/manifest.webmanifest

# The service worker: Workbox's precaching, at the versions web/package-lock.json
# pins, copied beside the page (nothing is fetched from elsewhere at run time),
# and the list of the page's files with a hash of each, so that a changed file
# replaces the cached one at the next visit.
(cd web && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
cp web/node_modules/workbox-sw/build/workbox-sw.js build-web/
cp web/node_modules/workbox-sw/LICENSE build-web/workbox-LICENSE.txt  # MIT: the notice goes with the files
for module in core routing strategies precaching; do
    cp "web/node_modules/workbox-$module/build/workbox-$module.prod.js" build-web/
done
files=(index.html nightglow.js nightglow.wasm manifest.webmanifest icon-48.png icon-192.png icon-512.png)
python3 - web/sw.js build-web/sw.js "${files[@]}" <<'PY'
import hashlib, json, os, sys
template, out, names = sys.argv[1], sys.argv[2], sys.argv[3:]
folder = out.rsplit("/", 1)[0]
entries = []
for name in names:
    with open(f"{folder}/{name}", "rb") as f:
        entries.append({"url": name, "revision": hashlib.sha256(f.read()).hexdigest()[:16]})
with open(template) as f:
    text = f.read()
if "PRECACHE_LIST" not in text:
    sys.exit("build-web: web/sw.js has no PRECACHE_LIST to fill in")
with open(out + ".tmp", "w") as f:
    f.write(text.replace("PRECACHE_LIST", json.dumps(entries)))
os.replace(out + ".tmp", out)
PY

for f in "${files[@]}" sw.js workbox-sw.js; do
    [ -s "build-web/$f" ] || { echo "build-web: build-web/$f is missing" >&2; exit 1; }
done
raw=$(cat build-web/nightglow.js build-web/nightglow.wasm build-web/index.html | wc -c)
gz=$(for f in index.html nightglow.js nightglow.wasm; do gzip -9c "build-web/$f"; done | wc -c)
echo "build-web: build-web/ is ready ($raw bytes, $gz gzipped); serve it with: scripts/serve-web.py"
