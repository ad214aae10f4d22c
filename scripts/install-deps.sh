#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root; safe to repeat).
# --web adds the WebAssembly build and its browser tests: Emscripten, Chromium,
# Firefox ESR, npm, and numpy for scripts/flashcheck.py.
set -euo pipefail
packages=(
    cmake make g++ clang libclang-rt-14-dev pkg-config
    libsdl2-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool x11-apps x11-utils imagemagick sox ffmpeg python3-numpy
)
if [ "${1:-}" = "--web" ]; then
    packages+=(emscripten chromium firefox-esr python3-numpy)
    # A node from elsewhere brings its own npm; Debian's node needs the package.
    command -v npm >/dev/null || packages+=(npm)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
