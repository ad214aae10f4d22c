#!/usr/bin/env bash
# The WebAssembly build in a real browser: builds build-web/ and runs the
# browser tests in headless Chromium (tests/web): the page's frames against
# `nightglow --shot` byte for byte, and the live page with its sound running.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh --web
if [ ! -x build/nightglow ]; then  # the native program draws the reference shots
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target nightglow -j"$(nproc)"
fi
scripts/build-web.sh
(cd tests/web && npm install --no-save --loglevel=error)
node --test tests/web/live.test.mjs tests/web/shots.test.mjs
