#!/usr/bin/env bash
# Builds the Debian package for arm64 by the same packaging rules as the amd64
# one (packaging/CMakeLists.txt): cross-compiled with Debian's aarch64 compiler
# against Debian's arm64 libraries (scripts/install-deps.sh --cross installs
# them), the man pages and icons made by the arm64 programs under qemu-user, the
# dependencies found by dpkg-shlibdeps among the arm64 libraries:
#   cmake --workflow --preset package-arm64
#   -> build-package-arm64/nightglow_VERSION_arm64.deb
# Then looks into it: its fields and files (dpkg-deb -I and -c), arm64 programs
# that run under qemu and name the package's version, lintian without errors or
# warnings; and prints its size.
#   KEEP_BUILD=1  use build-package-arm64/ as it is (no configure or build)
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "build-arm64-deb: $*" >&2; exit 1; }
built=build-package-arm64

scripts/install-deps.sh --cross
if [ "${KEEP_BUILD:-}" != 1 ]; then
    echo "build-arm64-deb: cmake --workflow --preset package-arm64"
    rm -f "$built"/nightglow_*.deb
    # dpkg-shlibdeps (run by CPack) finds the arm64 libraries in their multiarch
    # folders, which the arm64 C library adds to /etc/ld.so.conf.d.
    cmake --workflow --preset package-arm64 >"$tmp/build.log" 2>&1 ||
        { tail -n 40 "$tmp/build.log"; fail "the package build failed"; }
fi
debs=("$built"/nightglow_*_arm64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one $built/nightglow_*_arm64.deb, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is for $(dpkg-deb -f "$deb" Architecture), not arm64"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2 libpng16; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib (did dpkg-shlibdeps run?): $depends"
done

dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
dpkg-deb -x "$deb" "$tmp/root"
for program in nightglow nightglow-modrender; do
    path=$tmp/root/usr/bin/$program
    file -b "$path" | grep -q 'ARM aarch64' || fail "$program is not an arm64 program: $(file -b "$path")"
    [ "$(qemu-aarch64 "$path" --version | head -n 1)" = "$program $version" ] ||
        fail "$program --version does not say $program $version"
done

echo "build-arm64-deb: lintian"
lintian_cmd=(lintian --fail-on error,warning --display-info "$deb")
# lintian reads the package as an ordinary user would.
if [ "$(id -u)" -eq 0 ]; then
    cp "$deb" "$tmp/" && chmod 755 "$tmp" && chmod 644 "$tmp/$(basename "$deb")"
    lintian_cmd=(runuser -u nobody -- lintian --fail-on error,warning --display-info "$tmp/$(basename "$deb")")
fi
"${lintian_cmd[@]}" | tee "$tmp/lintian.txt" || fail "lintian reports errors or warnings (above)"
echo "build-arm64-deb: $deb: $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "build-arm64-deb: Depends: $depends"
if [ -s "$tmp/lintian.txt" ]; then echo "build-arm64-deb: lintian:"; sed 's/^/    /' "$tmp/lintian.txt"; else echo "build-arm64-deb: lintian: nothing to report"; fi
