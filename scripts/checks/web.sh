#!/usr/bin/env bash
# The WebAssembly build in real browsers: builds build-web/ and runs the
# browser tests (tests/web) in headless Chromium and Firefox ESR through
# puppeteer-core: the page's frames against `demo --shot` byte for byte, the
# live page with its sound running, its controls and its time range.
# WEB_BROWSERS=chromium (or firefox) runs one of them.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh --web
if [ ! -x build/demo ]; then  # the native program draws the reference shots
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target demo -j"$(nproc)"
fi
scripts/build-web.sh
(cd tests/web && npm install --no-save --loglevel=error)
node --test tests/web/live.test.mjs tests/web/controls.test.mjs tests/web/shots.test.mjs
# The photosensitivity measurement's own check, on made-up clips.
scripts/flashcheck.py --self-test
