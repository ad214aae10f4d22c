#!/usr/bin/env bash
# The Debian package as a user gets it: builds build-package/nightglow_VERSION_amd64.deb
# (cmake --workflow --preset package), runs lintian on it, installs it into this
# machine with apt-get, runs the installed programs (--version, --help, a --shot
# byte for byte the build's, no display, the desktop entry under a virtual X
# server, the man pages), validates the desktop entry and the metainfo, then
# removes it and checks that nothing of it is left behind. Needs root or sudo;
# the package must not be installed already. Prints the package's figures.
#   KEEP_BUILD=1  use build-package/ as it is (no configure or build)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tmp=$(mktemp -d)
chmod 755 "$tmp"  # apt reads the package as its own user; the programs run as nobody
# Once the package is built, every step runs from a folder that only we may enter,
# as a checkout under /root (mode 700) is: nothing run as another user may rely
# on the current directory or on being able to read the checkout.
private=$tmp/private
mkdir -m 700 "$private"
installed_by_us=no
xvfb_pid=
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
as_root() { "${sudo_cmd[@]}" "$@"; }
# The installed programs run as an ordinary user, not as root.
# They start in the check's own folder and read only what was copied there for them.
if [ "$(id -u)" -eq 0 ]; then as_user() { runuser -u nobody -- env -C "$tmp" "$@"; }; else as_user() { "$@"; }; fi
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if [ "$installed_by_us" = yes ]; then
        echo "package: removing nightglow after a failure" >&2
        DEBIAN_FRONTEND=noninteractive as_root apt-get purge -y -qq nightglow >/dev/null 2>&1 || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "package: $*" >&2; exit 1; }
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }

# ---- build -------------------------------------------------------------------------
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
if [ -z "${KEEP_BUILD:-}" ]; then
    echo "package: building the release package (cmake --workflow --preset package)"
    rm -f build-package/nightglow_*.deb build-package/built-from
    # As scripts/release.sh builds (the time of the last commit, umask 022), so
    # that the reproducibility check can compare a fresh build with this one.
    : "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct 2>/dev/null || true)}"
    if [ -n "$SOURCE_DATE_EPOCH" ]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi
    (umask 022 && cmake --workflow --preset package) >"$tmp/build.log" 2>&1 ||
        { tail -n 40 "$tmp/build.log"; fail "the package build failed"; }
    # The commit it was built from, when the work tree had no changes.
    if [ -n "${SOURCE_DATE_EPOCH:-}" ] && [ -z "$(git status --porcelain 2>/dev/null)" ]; then
        echo "$(git rev-parse HEAD) $SOURCE_DATE_EPOCH" >build-package/built-from
    fi
fi
cd "$private"
built=$root/build-package
debs=("$built"/nightglow_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one $built/nightglow_*_amd64.deb, found: ${debs[*]}"
deb=$tmp/$(basename "${debs[0]}")
cp "${debs[0]}" "$deb"
chmod 644 "$deb"
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "nightglow_${version}_amd64.deb" ] || fail "$(basename "$deb") does not carry the version $version"
[ "$("$built/nightglow" --version)" = "nightglow $version" ] || fail "the package's version $version is not the program's"

# ---- the package itself --------------------------------------------------------------
echo "package: lintian"
as_user lintian --fail-on error,warning --display-info "$deb" | tee "$tmp/lintian.txt" ||
    fail "lintian reports errors or warnings (above)"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ ", $recommends," == *", ffmpeg"[\ ,]* ]] || fail "ffmpeg is not among the Recommends: $recommends"
for lib in libc6 libsdl2 libpng16; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib (did dpkg-shlibdeps run?): $depends"
done
# Every path of the package, and whether it exists before the installation.
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's:/$::' | grep . | sort >"$tmp/paths"
existing() { while read -r path; do if [ -e "$path" ]; then echo "$path"; fi; done <"$tmp/paths"; }
existing >"$tmp/existing"

# ---- install -------------------------------------------------------------------------
installed nightglow && fail "nightglow is installed already; remove it first (apt-get purge nightglow)"
dpkg-query -W -f='${Package}\n' | sort >"$tmp/packages.before"
echo "package: apt-get install ./$(basename "$deb")"
installed_by_us=yes
(cd "$tmp" && DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "./$(basename "$deb")") \
    >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "apt-get install failed"; }
installed nightglow || fail "nightglow is not installed after apt-get install"
dpkg-query -W -f='${Package}\n' | sort >"$tmp/packages.after"
comm -13 "$tmp/packages.before" "$tmp/packages.after" | grep -vx nightglow >"$tmp/brought" || true

# ---- run the installed programs --------------------------------------------------------
[ "$(command -v nightglow)" = /usr/bin/nightglow ] || fail "nightglow is not /usr/bin/nightglow on the path"
for program in nightglow nightglow-modrender; do
    out=$(as_user "$program" --version) || fail "$program --version failed"
    [ "$out" = "$program $version" ] || fail "$program --version says '$out', not '$program $version'"
    as_user "$program" --help >"$tmp/help.txt" || fail "$program --help failed"
    grep -q -- --version "$tmp/help.txt" || fail "$program --help does not list --version"
    # The usage names the program as installed, not as built.
    read -r word name _ <"$tmp/help.txt"
    [ "$word $name" = "Usage: $program" ] || fail "$program --help begins '$word $name', not 'Usage: $program'"
    # The C++ runtime is the system's, which its security updates reach.
    objdump -p "/usr/bin/$program" >"$tmp/headers.txt" || fail "objdump cannot read /usr/bin/$program"
    grep -q 'NEEDED *libstdc++\.so\.' "$tmp/headers.txt" ||
        fail "$program has its own copy of the C++ runtime (no libstdc++.so among its libraries)"
done
echo "package: nightglow --shot 120000 (installed and built)"
mkdir -m 1777 "$tmp/user"
as_user nightglow --shot 120000 "$tmp/user/installed.png" 2>"$tmp/shot.err" || { cat "$tmp/shot.err"; fail "the installed --shot failed"; }
"$built/nightglow" --shot 120000 "$tmp/built.png" 2>/dev/null || fail "the build's --shot failed"
cmp "$tmp/user/installed.png" "$tmp/built.png" || fail "the installed program's shot differs from the build's"

status=0
as_user env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 nightglow >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err" || status=$?
[ "$status" -eq 0 ] || fail "with no display the exit status is $status, not 0"
[ "$(wc -l <"$tmp/nodisplay.err")" -eq 1 ] && grep -q "no display" "$tmp/nodisplay.err" ||
    { cat "$tmp/nodisplay.err"; fail "with no display the program does not say so in one line"; }
[ -s "$tmp/nodisplay.out" ] && fail "with no display the program writes to stdout"

# The desktop entry's command, as a menu starts it: full screen on a virtual X
# server; Esc ends it with status 0.
entry=/usr/share/applications/nightglow.desktop
desktop-file-validate "$entry" || fail "$entry is not valid"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1)
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 256 48; do
    [[ "$(file "/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png")" == *"PNG image data, $size x $size,"* ]] ||
        fail "no ${size}x${size} PNG icon '$icon' under hicolor"
done
source "$root/scripts/xvfb.bash"
start_xvfb "$tmp" 640x480x24 || fail "$xvfb_problem"
read -r -a command_words <<<"$exec_line"
as_user env DISPLAY="$display" SDL_AUDIODRIVER=dummy "${command_words[@]}" >"$tmp/desktop.out" 2>&1 &
run_pid=$!
window=
for _ in $(seq 150); do  # a search fails outright when one of SDL's windows goes while it walks them
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^nightglow$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { kill "$run_pid" 2>/dev/null; cat "$tmp/desktop.out"; fail "'$exec_line' from the desktop entry shows no window"; }
sleep 1
DISPLAY=$display xdotool key --window "$window" Escape
for _ in $(seq 50); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run_pid" 2>/dev/null && { kill "$run_pid"; fail "'$exec_line' still runs 5 s after Esc"; }
status=0
wait "$run_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/desktop.out"; fail "'$exec_line' ended with status $status after Esc"; }
kill "$xvfb_pid" 2>/dev/null
xvfb_pid=

metainfo=(/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" || fail "the metainfo is not valid"
grep -q "<binary>nightglow</binary>" "${metainfo[@]}" || fail "the metainfo does not name the program"

for program in nightglow nightglow-modrender; do
    page=/usr/share/man/man1/$program.1.gz
    if [ ! -e "$page" ] && grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
        # dpkg on this machine is told to leave man pages out; read the one in the package.
        echo "package: this machine's dpkg leaves out man pages; rendering $program(1) from the package"
        mkdir -p "$tmp/x" && dpkg-deb -x "$deb" "$tmp/x"
        man_args=(-l "$tmp/x$page")
    else
        man_args=("$program")
    fi
    MANWIDTH=80 man --warnings -E UTF-8 -P cat "${man_args[@]}" >"$tmp/man.txt" 2>"$tmp/man.err" ||
        { cat "$tmp/man.err"; fail "man $program does not render"; }
    [ -s "$tmp/man.err" ] && { cat "$tmp/man.err"; fail "man $program: warnings from groff"; }
    grep -q "^NAME" "$tmp/man.txt" || fail "man $program has no NAME section"
    # The page is the program's own --help: it names every option that lists.
    for option in $(as_user "$program" --help | grep -o -- '--[a-z]\+' | sort -u); do
        grep -q -- "$option" "$tmp/man.txt" || fail "man $program does not mention $option"
    done
    # --help in the layout help2man reads: an indented line is an option (its
    # name, two spaces, its text) or more of the text above at the column that
    # text starts at; help2man runs any other indented line into the option above.
    as_user "$program" --help | awk '/^$/ { column = 0; next }
        /^ / { if (match($0, /^ +([^ ]+ )*[^ ]+  +[^ ]/)) { column = RLENGTH - 1; next }
               match($0, /^ +/); if (!column || RLENGTH != column) print }' >"$tmp/stray.txt"
    [ -s "$tmp/stray.txt" ] && fail "$program --help: an indented line that is neither an option nor its text: $(head -n 1 "$tmp/stray.txt")"
    # A paragraph of --help at the margin, after a blank line, is a paragraph
    # (indented 7) or a heading (3) of its own on the page, not more text of the
    # option above it (14): its first words, as a pattern, at one of those indents.
    as_user "$program" --help | awk 'blank && /^[^ ]/ { print $1, $2, $3 } { blank = ($0 == "") }' |
        sed 's/[][\.*^$+?(){}|]/\\&/g; s/ \+$//; s/ \+/ +/g' >"$tmp/paragraphs.txt"
    while read -r words; do
        grep -qE "^( {3}| {7})$words" "$tmp/man.txt" ||
            fail "man $program: the paragraph of --help that begins '$words' is not a paragraph of its own"
    done <"$tmp/paragraphs.txt"
done

# A tree installed by cmake into any prefix runs from there.
cmake --install "$built" --prefix "$tmp/prefix" >/dev/null || fail "cmake --install into a prefix failed"
[ "$("$tmp/prefix/bin/nightglow" --version)" = "nightglow $version" ] || fail "the program installed into a prefix does not run"

# ---- figures ---------------------------------------------------------------------------
echo "package: $(basename "$deb"): $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "package: Depends: $depends"
echo "package: Recommends: $recommends"
if [ -s "$tmp/lintian.txt" ]; then echo "package: lintian:"; sed 's/^/    /' "$tmp/lintian.txt"; else echo "package: lintian: nothing to report"; fi

# ---- remove --------------------------------------------------------------------------------
echo "package: apt-get purge nightglow"
DEBIAN_FRONTEND=noninteractive as_root apt-get purge -y -qq nightglow >"$tmp/remove.log" 2>&1 ||
    { cat "$tmp/remove.log"; fail "apt-get purge failed"; }
installed_by_us=no
case "$(dpkg-query -W -f='${Status}' nightglow 2>/dev/null || true)" in
    "" | *not-installed) ;;
    *) fail "dpkg still has nightglow after the purge: $(dpkg-query -W -f='${Status}' nightglow)" ;;
esac
left=$(existing | comm -23 - "$tmp/existing")
[ -z "$left" ] || fail "left behind after removal: $(echo $left)"
if [ -s "$tmp/brought" ]; then
    # Packages that apt brought in for nightglow go as well, so the machine is as before.
    echo "package: removing what the installation brought in: $(tr '\n' ' ' <"$tmp/brought")"
    DEBIAN_FRONTEND=noninteractive as_root apt-get purge -y -qq $(cat "$tmp/brought") >/dev/null 2>&1 ||
        fail "could not remove $(tr '\n' ' ' <"$tmp/brought")"
fi
while read -r p; do installed "$p" && fail "$p, brought in by the installation, is still installed"; done <"$tmp/brought"
echo "package: installed, ran and removed cleanly"
