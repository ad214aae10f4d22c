#!/usr/bin/env bash
# Builds the libraries the Windows programs link (SDL2 and libpng, static) from
# Debian's own source packages with the MinGW-w64 cross compiler, into a cache
# outside the checkout keyed by their versions, and prints the cache's folder
# (the prefix to give cmake/toolchain-mingw-w64.cmake as NIGHTGLOW_WIN64_DEPS).
# zlib comes from Debian's libz-mingw-w64-dev. Nothing is downloaded but
# Debian's packages and source packages; a second run finds the cache and
# builds nothing. Needs root or sudo the first time on a machine (packages and
# the deb-src entry).
#   NIGHTGLOW_DEPS_CACHE  where caches live (default /var/cache/nightglow-deps)
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "win64-deps: $*" >&2; }
fail() { say "$*"; exit 1; }
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
as_root() { "${sudo_cmd[@]}" "$@"; }

# ---- the cross compiler, zlib and Wine ------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev cmake make wine64 wine)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# ---- source packages: a deb-src twin of the machine's own Debian entries --------------
src_list=/etc/apt/sources.list.d/nightglow-deb-src.sources
source_version() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1; }
if [ -z "$(source_version libsdl2)" ]; then
    [ -f /etc/apt/sources.list.d/debian.sources ] || fail "no /etc/apt/sources.list.d/debian.sources to make a deb-src entry from"
    say "adding $src_list (deb-src of the machine's Debian entries)"
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$src_list" >/dev/null
    as_root apt-get update -qq
fi
sdl_version=$(source_version libsdl2)
png_version=$(source_version libpng1.6)
[ -n "$sdl_version" ] && [ -n "$png_version" ] || fail "apt knows no source package of libsdl2 or libpng1.6"
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)

cache_root=${NIGHTGLOW_DEPS_CACHE:-/var/cache/nightglow-deps}
prefix="$cache_root/win64-gcc$compiler_version-sdl2_${sdl_version//[:+~]/_}-png_${png_version//[:+~]/_}"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
as_root mkdir -p "$cache_root"
as_root chmod 1777 "$cache_root"  # the cache may be made by any user; each prefix is its maker's

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix.partial"
mkdir -p "$prefix.partial"
toolchain=$PWD/cmake/toolchain-mingw-w64.cmake
common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix.partial"
        -DNIGHTGLOW_WIN64_DEPS="$prefix.partial" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

say "SDL2 $sdl_version from Debian's source package"
(cd "$work" && apt-get source -qq --download-only "libsdl2=$sdl_version" >&2 && dpkg-source -x -q libsdl2_*.dsc sdl2 >&2)
cmake -S "$work/sdl2" -B "$work/sdl2-build" "${common[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    >"$work/sdl2.log" 2>&1 || { tail -n 30 "$work/sdl2.log" >&2; fail "SDL2 does not configure"; }
cmake --build "$work/sdl2-build" -j"$(nproc)" >>"$work/sdl2.log" 2>&1 &&
    cmake --install "$work/sdl2-build" >>"$work/sdl2.log" 2>&1 || { tail -n 30 "$work/sdl2.log" >&2; fail "SDL2 does not build"; }

say "libpng $png_version from Debian's source package"
(cd "$work" && apt-get source -qq --download-only "libpng1.6=$png_version" >&2 && dpkg-source -x -q libpng1.6_*.dsc png >&2)
cmake -S "$work/png" -B "$work/png-build" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >"$work/png.log" 2>&1 ||
    { tail -n 30 "$work/png.log" >&2; fail "libpng does not configure"; }
cmake --build "$work/png-build" -j"$(nproc)" >>"$work/png.log" 2>&1 &&
    cmake --install "$work/png-build" >>"$work/png.log" 2>&1 || { tail -n 30 "$work/png.log" >&2; fail "libpng does not build"; }

# The notices of what the programs carry, for the release's folder.
mkdir -p "$prefix.partial/notices"
cp "$work/sdl2/LICENSE.txt" "$prefix.partial/notices/SDL2.txt"
cp "$work/png/LICENSE" "$prefix.partial/notices/libpng.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix.partial/notices/zlib.txt"
echo "SDL2 $sdl_version, libpng $png_version (Debian source packages), MinGW-w64 g++ $compiler_version" \
    >"$prefix.partial/.complete"
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
say "built into $prefix"
echo "$prefix"
