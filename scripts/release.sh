#!/usr/bin/env bash
# Builds, tests and writes a release into dist/:
#   nightglow_VERSION_amd64.deb         the Debian package (build-package/)
#   nightglow-web-VERSION.tar.gz        the browser build: index.html, nightglow.js
#                                       and nightglow.wasm in nightglow-web-VERSION/
#   SHA256SUMS                          their checksums (sha256sum -c SHA256SUMS)
# Tests on the way: the developer build's unit and end-to-end tests, the package
# check (installs the package into this machine, runs it and removes it) and the
# browser check of the web build. Needs root or sudo for those two, as they
# install packages. The version is the one in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
jobs=$(nproc)
fail() { echo "release: $*" >&2; exit 1; }
step() { echo "== release: $* ($((SECONDS - start)) s)"; }
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
[ -z "$(git status --porcelain 2>/dev/null)" ] ||
    echo "release: note: the work tree has uncommitted changes; they go into this release"

step "developer build and its tests"
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs"
ctest --preset dev -j"$jobs"
version=$(build/nightglow --version | awk '{ print $2 }')
[ -n "$version" ] || fail "build/nightglow --version names no version"

step "the Debian package, installed and run"
scripts/checks/package.sh

step "the web build and its browser tests"
scripts/checks/web.sh

step "dist/"
# Written beside it and put in place whole: a failure leaves dist/ as it was.
rm -rf dist.tmp
mkdir dist.tmp
trap 'rm -rf dist.tmp' EXIT
deb=build-package/nightglow_${version}_amd64.deb
[ -f "$deb" ] || fail "$deb is missing"
cp "$deb" dist.tmp/
web=nightglow-web-$version
# The same bytes from the same files: sorted names, root's ownership, mode 644,
# and the time of the last commit on every file.
mtime=$(git log -1 --format=%ct 2>/dev/null || date +%s)
tar -C build-web --sort=name --owner=0 --group=0 --numeric-owner --mode=a=r,u+w --mtime="@$mtime" \
    --transform "s,^,$web/," -cf - index.html nightglow.js nightglow.wasm | gzip -9n >"dist.tmp/$web.tar.gz"
(cd dist.tmp && sha256sum "$(basename "$deb")" "$web.tar.gz" >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
rm -rf dist
mv dist.tmp dist

step "done"
for f in dist/*; do printf '  %-36s %9d bytes\n' "${f#dist/}" "$(stat -c %s "$f")"; done
echo "release: nightglow $version in dist/ after $((SECONDS - start)) s"
