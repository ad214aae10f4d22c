#!/usr/bin/env bash
# Cross-compiles the Windows programs on Debian with MinGW-w64 into build-win64/
# (nightglow.exe and nightglow-modrender.exe, each one file with everything it
# needs linked in) and packs them as dist-win64/nightglow-VERSION-win64.zip with
# a README.txt, the licence and the notices of the libraries inside. The zip's
# bytes depend only on the commit: entries sorted, times from the last commit
# (SOURCE_DATE_EPOCH), fixed modes, and no time stamps in the programs.
#   WIN64_BUILD_DIR  the build folder (default build-win64)
#   WIN64_DIST_DIR   where the zip goes (default dist-win64)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WIN64_BUILD_DIR:-build-win64}
dist=${WIN64_DIST_DIR:-dist-win64}
say() { echo "build-win64: $*" >&2; }
fail() { say "$*"; exit 1; }

deps=$(scripts/win64-deps.sh) || fail "the libraries for Windows could not be built"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
say "configuring $build (libraries from $deps)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-w64.cmake" -DNIGHTGLOW_WIN64_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DNIGHTGLOW_TESTS=OFF -DNIGHTGLOW_BENCHMARKS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; fail "cannot configure $build"; }
say "building nightglow.exe and modrender.exe"
cmake --build "$build" -j"$(nproc)" --target nightglow modrender >"$log" 2>&1 ||
    { grep -E "error|Error" -A3 "$log" | head -n 40 >&2; fail "the Windows build failed"; }

version=$(sed -n 's/^project(nightglow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
name=nightglow-$version-win64
stage=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/notices"
cp "$build/nightglow.exe" "$stage/$name/nightglow.exe"
cp "$build/modrender.exe" "$stage/$name/nightglow-modrender.exe"
sed 's/$/\r/' packaging/windows/README.txt >"$stage/$name/README.txt"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
IFS=';' read -r -a prefixes <<<"$deps"
notices=()
for prefix in "${prefixes[@]}"; do notices+=("$prefix"/notices/*.txt); done
for notice in "${notices[@]}" /usr/share/doc/libz-mingw-w64-dev/copyright; do
    leaf=$(basename "$notice")
    [ "$leaf" = copyright ] && leaf=zlib.txt
    sed 's/\r$//; s/$/\r/' "$notice" >"$stage/$name/notices/$leaf"
done
mkdir -p "$dist"
python3 - "$stage" "$name" "$dist/$name.zip" "$epoch" <<'EOF'
import os, sys, time, zipfile
stage, name, out, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip's dates start in 1980
paths = []
for folder, dirs, files in os.walk(os.path.join(stage, name)):
    paths += [os.path.join(folder, f) for f in files]
temp = out + ".partial"
with zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for path in sorted(paths, key=lambda p: os.path.relpath(p, stage)):
        entry = zipfile.ZipInfo(os.path.relpath(path, stage).replace(os.sep, "/"), stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 0  # made on "MS-DOS": no Unix owners or modes inside
        entry.external_attr = 0x20  # the archive attribute only
        with open(path, "rb") as f:
            z.writestr(entry, f.read())
os.replace(temp, out)
EOF
say "$dist/$name.zip: $(stat -c %s "$dist/$name.zip") bytes"
echo "$dist/$name.zip"
