#!/usr/bin/env bash
# The Debian package is the same bytes wherever and whenever it is built: the
# work tree is copied into two folders of different names and depths, with
# fresh file times, and each copy builds nightglow_VERSION_amd64.deb (cmake
# --workflow --preset package) at its own time and in its own time zone; the two
# .deb files must be equal byte for byte. Nothing is cached for the builds made
# here (no ccache). The package check's build of an unchanged checkout counts as
# the first of the two. On a difference it says which part of the package differs.
# The release's other files (scripts/release.sh) are compared the same way by
# hand: README, "Install".
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "reproducible: $*" >&2; exit 1; }

# As scripts/release.sh builds: the time of the last commit, umask 022. (Outside
# a git checkout both copies take the changelog's day: packaging/cpack_stage.cmake.)
: "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct 2>/dev/null || true)}"
if [ -n "$SOURCE_DATE_EPOCH" ]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi
umask 022
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
export CCACHE_DISABLE=1

# One snapshot of the work tree (tracked and new files, not the ignored build
# folders), so that both copies have the same sources even while it is edited.
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' path; do
        if [ -e "$path" ] || [ -L "$path" ]; then printf '%s\0' "$path"; fi
    done | tar --null -T - -cf "$tmp/sources.tar"

build() {  # build FOLDER TZ: the package of a fresh copy in FOLDER, built in time zone TZ
    mkdir -p "$1"
    tar -C "$1" -xmf "$tmp/sources.tar"  # -m: the files get the time of the copy
    (cd "$1" && TZ=$2 cmake --workflow --preset package) >"$tmp/build.log" 2>&1 ||
        { tail -n 40 "$tmp/build.log" >&2; fail "the package build in $1 failed"; }
    local debs=("$1"/build-package/nightglow_*_amd64.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $1/build-package, found: ${debs[*]}"
    echo "${debs[0]}"
}
# The package check (which runs first in the test command) leaves the package
# of an unchanged checkout in build-package/, built in this folder, in its own
# time zone and with ccache where there is one: when it is of this commit and
# this SOURCE_DATE_EPOCH and the tree is still unchanged, it is the first of
# the two builds. Otherwise both are built here.
reuse=
if [ -n "${SOURCE_DATE_EPOCH:-}" ] && [ -f build-package/built-from ] &&
    [ "$(cat build-package/built-from)" = "$(git rev-parse HEAD 2>/dev/null) $SOURCE_DATE_EPOCH" ] &&
    [ -z "$(git status --porcelain 2>/dev/null)" ]; then
    reuse=$(echo build-package/nightglow_*_amd64.deb)
    [ -f "$reuse" ] || reuse=
fi
if [ -n "$reuse" ]; then
    echo "reproducible: building the package again in another folder, to compare with $reuse (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
    one=$PWD/$reuse
else
    echo "reproducible: building the package twice, in two folders (SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-that of the changelog})"
    one=$(build "$tmp/one/nightglow" UTC)
fi
two=$(build "$tmp/second/copy/of/the/tree" Pacific/Kiritimati)

if ! cmp -s "$one" "$two"; then
    # Where they differ: the members of the .deb, the control files, the list
    # of files with their modes, owners and times, each file's checksum.
    for side in one two; do
        deb=${!side}
        mkdir "$tmp/$side.x"
        dpkg-deb -R "$deb" "$tmp/$side.x"
        { ar tv "$deb"; dpkg-deb -c "$deb"; cat "$tmp/$side.x/DEBIAN/control" "$tmp/$side.x/DEBIAN/md5sums"; } >"$tmp/$side.txt"
    done
    diff "$tmp/one.txt" "$tmp/two.txt" >&2 || true
    fail "$(basename "$one") differs between two builds of the same sources (above: where)"
fi
echo "reproducible: $(basename "$one") ($(stat -c %s "$one") bytes) is the same from both folders; $((SECONDS - start)) s"
