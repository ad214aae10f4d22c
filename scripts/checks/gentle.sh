#!/usr/bin/env bash
# The reduced-flash mode keeps every second of the presentation under the
# general-flash and red-flash thresholds, counted per place (tools/flashmeter),
# on the usual screen and on a large one: the whole show drawn as a 640x480
# capture at 60 fps draws it with --gentle. About 30 s of processor time.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
if [ ! -x "$build/flashmeter" ]; then
    cmake --build "$build" --target flashmeter -j"$(nproc)"
fi
start=$(date +%s)
if ! "$build/flashmeter" --gentle --check; then
    echo "gentle check: some second of the gentle mode is over a flash threshold (above)" >&2
    exit 1
fi
echo "gentle check: no second over either threshold, on either screen ($(( $(date +%s) - start )) s)"
