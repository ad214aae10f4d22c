#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root; safe to repeat).
# --web adds the WebAssembly build and its browser tests: Emscripten, Chromium,
# Firefox ESR, npm, and numpy for scripts/flashcheck.py.
# --cross adds the arm64 build (cmake/toolchain-aarch64-linux-gnu.cmake) and its
# check: Debian's aarch64 compiler, qemu-user, and SDL2 and libpng for arm64 beside
# the machine's own (multiarch: the arm64 architecture is added to dpkg). The
# machine's own packages may be brought to the version of their arm64 twins, but
# none may be removed: the step stops before it would remove one.
set -euo pipefail
packages=(
    cmake make g++ clang libclang-rt-14-dev pkg-config
    libsdl2-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool x11-apps x11-utils imagemagick sox ffmpeg python3-numpy
    # the man pages, the Debian package and its checks
    help2man gzip dpkg-dev file lintian desktop-file-utils appstream man-db
)
cross=no
for option in "$@"; do
    case $option in
        --web)
            packages+=(emscripten chromium firefox-esr python3-numpy)
            # A node from elsewhere brings its own npm; Debian's node needs the package.
            command -v npm >/dev/null || packages+=(npm)
            ;;
        --cross)
            cross=yes
            packages+=(g++-aarch64-linux-gnu qemu-user libsdl2-dev:arm64 libpng-dev:arm64)
            ;;
        *) echo "install-deps: unknown option $option (--web, --cross)" >&2; exit 2 ;;
    esac
done
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    if [ $cross = yes ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${sudo_cmd[@]}" dpkg --add-architecture arm64
    fi
    "${sudo_cmd[@]}" apt-get update
    if [ $cross = yes ]; then
        removed=$(apt-get install -s --no-install-recommends "${missing[@]}" | sed -n 's/^Remv \([^ ]*\).*/\1/p')
        if [ -n "$removed" ]; then
            echo "install-deps: installing the arm64 libraries would remove:" $removed >&2
            exit 1
        fi
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
