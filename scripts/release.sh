#!/usr/bin/env bash
# Builds, tests and writes a release into dist/:
#   nightglow_VERSION_amd64.deb         the Debian package for x86-64 (build-package/)
#   nightglow_VERSION_arm64.deb         the Debian package for 64-bit ARM, cross-built
#                                       (scripts/build-arm64-deb.sh, build-package-arm64/)
#   nightglow-VERSION-win64.zip         the Windows programs (scripts/build-win64.sh,
#                                       build-win64/)
#   nightglow-web-VERSION.tar.gz        the browser build: index.html, nightglow.js,
#                                       nightglow.wasm, icons, manifest and service
#                                       worker in nightglow-web-VERSION/
#   SHA256SUMS                          their checksums (sha256sum -c SHA256SUMS)
# Every file depends on the commit alone: two clones of one commit in any two
# folders write the same bytes. Every time inside is the last commit's
# (SOURCE_DATE_EPOCH), archive entries are sorted and owned by root (0:0) with
# fixed modes, compressed files carry no name or time, and no build folder gets
# into a program (a release build has no debug information).
# Tests on the way: the developer build's unit and end-to-end tests, the package
# check (installs the amd64 package into this machine, runs it and removes it),
# the arm64 check (the arm64 programs under qemu against the x86-64 ones), the
# Windows check (the zip's programs under Wine) and the browser check of the web
# build. Needs root or sudo for those, as they install packages. The version is
# the one in CMakeLists.txt.
#   --no-tests  build the five files without the tests (e.g. to compare the
#               release of two clones)
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
fail() { echo "release: $*" >&2; exit 1; }
step() { echo "== release: $* ($((SECONDS - start)) s)"; }
tests=yes
for option in "$@"; do
    case $option in
        --no-tests) tests=no ;;
        *) echo "release: unknown option $option (--no-tests)" >&2; exit 2 ;;
    esac
done

# The same bytes from the same commit: its time on everything, files and
# folders made with the usual modes whatever the caller's umask.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || fail "not a git checkout; set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
umask 022
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
jobs=$CMAKE_BUILD_PARALLEL_LEVEL
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
[ -z "$(git status --porcelain 2>/dev/null)" ] ||
    echo "release: note: the work tree has uncommitted changes; they go into this release, which no clone of the commit reproduces"

# The files are gathered in dist.tmp/ and put in place whole at the end: a
# failure leaves dist/ as it was.
rm -rf dist.tmp
mkdir dist.tmp
trap 'rm -rf dist.tmp' EXIT

if [ $tests = yes ]; then
    step "developer build and its tests"
    cmake --preset dev >/dev/null
    cmake --build --preset dev -j"$jobs"
    ctest --preset dev -j"$jobs"
fi

step "the Debian package for amd64"
rm -f build-package/nightglow_*.deb
if [ $tests = yes ]; then
    scripts/checks/package.sh  # builds it (cmake --workflow --preset package), installs, runs and removes it
else
    cmake --workflow --preset package
fi
amd64=(build-package/nightglow_*_amd64.deb)
[ ${#amd64[@]} -eq 1 ] && [ -f "${amd64[0]}" ] || fail "expected one build-package/nightglow_*_amd64.deb, found: ${amd64[*]}"
version=$(dpkg-deb -f "${amd64[0]}" Version)
if [ $tests = yes ]; then
    [ "$(build/nightglow --version)" = "nightglow $version" ] || fail "the package's version $version is not build/nightglow's"
fi
cp "${amd64[0]}" dist.tmp/

step "the Debian package for arm64"
scripts/build-arm64-deb.sh  # builds build-package-arm64/nightglow_VERSION_arm64.deb and looks into it
arm64=build-package-arm64/nightglow_${version}_arm64.deb
[ -f "$arm64" ] || fail "$arm64 is missing"
if [ $tests = yes ]; then
    scripts/checks/arm64.sh
fi
cp "$arm64" dist.tmp/

step "the Windows zip"
if [ $tests = yes ]; then
    scripts/checks/win64.sh  # builds the zip in build-win64/ and runs its programs under Wine
fi
# From build-win64/ as the check built it, packed again into dist.tmp/.
zip=$(WIN64_DIST_DIR=dist.tmp scripts/build-win64.sh) || fail "the Windows build failed"
[ "$zip" = "dist.tmp/nightglow-$version-win64.zip" ] || fail "the Windows zip is $zip, not the one of version $version"

step "the web build"
if [ $tests = yes ]; then
    scripts/checks/web.sh  # builds build-web/ and runs the browser tests
else
    scripts/build-web.sh
fi
web=nightglow-web-$version
# Sorted names, root's ownership, mode 644 and the time of the last commit on
# every file; gzip without the name or time of the archive.
tar -C build-web --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mode=a=r,u+w \
    --mtime="@$SOURCE_DATE_EPOCH" --transform "s,^,$web/," -cf - index.html nightglow.js nightglow.wasm \
    manifest.webmanifest icon-48.png icon-192.png icon-512.png sw.js workbox-sw.js workbox-core.prod.js \
    workbox-routing.prod.js workbox-strategies.prod.js workbox-precaching.prod.js workbox-LICENSE.txt |
    gzip -9n >"dist.tmp/$web.tar.gz"

step "dist/"
files=("nightglow-$version-win64.zip" "$web.tar.gz" "nightglow_${version}_amd64.deb" "nightglow_${version}_arm64.deb")
(cd dist.tmp && sha256sum "${files[@]}" >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
[ "$(ls dist.tmp | wc -l)" -eq 5 ] || fail "dist.tmp/ holds other files than the five: $(ls dist.tmp)"
# dist/ is replaced by two renames; the old one goes last.
rm -rf dist.old
if [ -e dist ]; then mv dist dist.old; fi
mv dist.tmp dist
rm -rf dist.old

step "done"
for f in dist/*; do printf '  %-36s %9d bytes\n' "${f#dist/}" "$(stat -c %s "$f")"; done
echo "release: nightglow $version in dist/ after $((SECONDS - start)) s"
