#!/usr/bin/env bash
# Builds the libraries the Windows programs link (SDL2 and libpng, static) from
# Debian's own source packages with the MinGW-w64 cross compiler, each into a
# folder of a cache outside the checkout keyed by its version and the
# compiler's, and prints those folders separated by ';' (what to give
# cmake/toolchain-mingw-w64.cmake as NIGHTGLOW_WIN64_DEPS). zlib comes from
# Debian's libz-mingw-w64-dev; its notice is the package's copyright file.
# Nothing is downloaded but Debian's packages and source packages (the newest
# version that can be fetched); a second run finds the cache and builds nothing. Needs root or sudo the first time on a machine (packages and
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
# The versions apt knows of a source package, newest first.
source_versions() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru; }
if [ -z "$(source_versions libsdl2)" ]; then
    [ -f /etc/apt/sources.list.d/debian.sources ] || fail "no /etc/apt/sources.list.d/debian.sources to make a deb-src entry from"
    say "adding $src_list (deb-src of the machine's Debian entries)"
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$src_list" >/dev/null
    as_root apt-get update -qq
fi
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
cache_root=${NIGHTGLOW_DEPS_CACHE:-/var/cache/nightglow-deps}
as_root mkdir -p "$cache_root"
as_root chmod 1777 "$cache_root"  # the cache may be made by any user; each folder is its maker's
toolchain=$PWD/cmake/toolchain-mingw-w64.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build_library PACKAGE NAME NOTICE CMAKE_ARGS...: the cache folder of the newest
# version of the source package that is there or can be fetched, built once.
prefixes=()
build_library() {
    local package=$1 name=$2 notice=$3
    shift 3
    local version prefix got=
    for version in $(source_versions "$package"); do
        prefix="$cache_root/win64-gcc$compiler_version-${name}_${version//[:+~]/_}"
        if [ -f "$prefix/.complete" ]; then
            prefixes+=("$prefix")
            return
        fi
    done
    for version in $(source_versions "$package"); do
        prefix="$cache_root/win64-gcc$compiler_version-${name}_${version//[:+~]/_}"
        rm -rf "$work/$name"
        mkdir -p "$work/$name"
        if (cd "$work/$name" && apt-get source -qq --download-only "$package=$version" >&2); then
            got=$version
            break
        fi
        say "$package $version cannot be fetched; trying an older version"
    done
    [ -n "$got" ] || fail "no source package of $package can be fetched"
    say "$name $got from Debian's source package"
    local source="$work/$name/source" build="$work/$name/build" log="$work/$name.log"
    (cd "$work/$name" && dpkg-source -x -q ./*.dsc source >&2 2>"$log") || { cat "$log" >&2; fail "cannot unpack $package"; }
    rm -rf "$prefix.partial"
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix.partial" -DNIGHTGLOW_WIN64_DEPS="${prefixes[*]:-}" "$@" >"$log" 2>&1 ||
        { tail -n 30 "$log" >&2; fail "$name does not configure"; }
    cmake --build "$build" -j"$(nproc)" >>"$log" 2>&1 && cmake --install "$build" >>"$log" 2>&1 ||
        { tail -n 30 "$log" >&2; fail "$name does not build"; }
    mkdir -p "$prefix.partial/notices"
    cp "$source/$notice" "$prefix.partial/notices/$name.txt"
    echo "$package $got (Debian source package), MinGW-w64 g++ $compiler_version" >"$prefix.partial/.complete"
    rm -rf "$prefix"
    mv "$prefix.partial" "$prefix"
    say "built into $prefix"
    prefixes+=("$prefix")
}

build_library libsdl2 sdl2 LICENSE.txt -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build_library libpng1.6 png LICENSE -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
(IFS=';'; echo "${prefixes[*]}")
