#!/usr/bin/env bash
# Installs what building and testing Pigmento needs on Debian, or, when not
# root, prints the command that would. Safe to run again: it installs only
# what is missing.
#   setup.sh            what the build, the run and the tests need
#   setup.sh --msvc     and the check of the MSVC branch and the host tests:
#                       LLVM's clang-cl, lld-link, llvm-rc, not and
#                       FileCheck, libc++'s headers, and Wine's PE
#                       headers and import libraries (libwine-dev:i386),
#                       unpacked into build/wine-sdk rather than installed
#   setup.sh --bench    and what tools/bench.sh needs besides (gnuplot)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
msvc=0 bench=0
for arg in "$@"; do
    case $arg in
        --msvc) msvc=1 ;;
        --bench) bench=1 ;;
        *) echo "usage: tools/setup.sh [--msvc] [--bench]" >&2; exit 2 ;;
    esac
done

# Every script starts here: a checkout the build cannot use is refused
# before anything is installed (CMakeLists.txt says the same to cmake).
case $ROOT in
    *[\'\"\$\`\\]*)
        echo "The path $ROOT holds one of ' \" \$ \` \\, which the build cannot carry: move or clone the checkout to a path without them." >&2
        exit 2 ;;
esac

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == *'install ok installed'* ]]; }

# The major version of the LLVM that the plain clang package stands for:
# the installed clang's own, or else the one apt would install.
llvm_version() {
    local v
    if command -v clang >/dev/null 2>&1; then
        v=$(readlink -f "$(command -v clang)" | sed -n 's|^/usr/lib/llvm-\([0-9][0-9]*\)/.*|\1|p')
        [ -z "$v" ] || { echo "$v"; return; }
    fi
    v=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | awk 'NR == 1')
    if [ -z "$v" ] && [ "$(id -u)" -eq 0 ]; then
        apt-get update -q >/dev/null
        v=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | awk 'NR == 1')
    fi
    [ -n "$v" ] || { echo "cannot tell which LLVM this Debian offers: run apt-get update as root" >&2; return 1; }
    echo "$v"
}

have_cmd cmake                  || need+=(cmake)
have_cmd make                   || need+=(make)   # cmake only recommends it
have_cmd i686-w64-mingw32-g++   || need+=(g++-mingw-w64-i686)
have_cmd i686-w64-mingw32-windres || need+=(binutils-mingw-w64-i686)
have_cmd g++                    || need+=(g++)
have_pkg libgtest-dev           || need+=(libgtest-dev)
have_pkg libexpat1-dev          || need+=(libexpat1-dev)   # the manifest checks parse XML
have_cmd llvm-rc                || need+=(llvm)
have_cmd clang                  || need+=(clang)   # llvm-rc preprocesses with it
have_cmd Xvfb                   || need+=(xvfb)
have_cmd wine                   || need+=(wine)
have_pkg fonts-wine             || need+=(fonts-wine)
have_pkg wine32:i386            || need+=(wine32:i386)
# Two monitors: an Xorg server with the dummy video driver, whose outputs
# xrandr lays out; 32-bit Wine loads the RandR libraries itself and,
# without them, sees one monitor whatever the X server offers.
have_cmd Xorg                   || need+=(xserver-xorg-core)
have_pkg xserver-xorg-video-dummy || need+=(xserver-xorg-video-dummy)
have_pkg libxrandr2:i386        || need+=(libxrandr2:i386)
have_pkg libxrender1:i386       || need+=(libxrender1:i386)
have_cmd xrandr                 || need+=(x11-xserver-utils)
have_cmd xwininfo               || need+=(x11-utils)   # a box's test finds the window by it
have_cmd datamash               || need+=(datamash)   # the benchmark's statistics
have_cmd git                    || need+=(git)   # the fault replay picks faults by commit
have_cmd jq                     || need+=(jq)   # the fault replay reads ctest's JSON
have_cmd xmllint                || need+=(libxml2-utils)   # and its Test.xml
# The release: its zip made plain, and unpacked by its test with a tool of its own.
have_cmd strip-nondeterminism   || need+=(strip-nondeterminism)
have_cmd bsdtar                 || need+=(libarchive-tools)
# The box of every Wine session and of the Debian runs, and the small root
# the Debian run's tests stand in with.
have_cmd bwrap                  || need+=(bubblewrap)
have_pkg busybox-static         || need+=(busybox-static)
# A stand-in "convert" may sit earlier on PATH; the real one comes with the package.
[ -x /usr/bin/convert ] && [ -x /usr/bin/import ] || need+=(imagemagick)

# The MSVC branch's check uses the LLVM of the system's own clang (14 on
# Debian 12, 19 on Debian 13), which cmake/clang-cl-wine-i686.cmake finds.
if [ $msvc -eq 1 ]; then
    llvm=$(llvm_version)
    have_cmd clang-cl-$llvm     || need+=(clang-tools-$llvm)
    have_cmd lld-link-$llvm     || need+=(lld-$llvm)
    have_cmd llvm-mt-$llvm      || need+=(llvm-$llvm)
    have_pkg libc++-$llvm-dev   || need+=(libc++-$llvm-dev)
    # The harness's self-tests: "must fail, and say this", with LLVM's own
    # not and FileCheck.
    [ -x "/usr/lib/llvm-$llvm/bin/FileCheck" ] && [ -x "/usr/lib/llvm-$llvm/bin/not" ] ||
        need+=(llvm-$llvm-tools)
fi
if [ $bench -eq 1 ]; then
    have_cmd gnuplot            || need+=(gnuplot-nox)
fi

# Wine's headers and libraries for building PE modules, from Debian's
# package, unpacked into build/ so that nothing else on the machine changes.
wine_sdk() {
    local sdk=$ROOT/build/wine-sdk dl
    [ $msvc -eq 1 ] && [ ! -f "$sdk/.unpacked" ] || return 0
    dl=$(mktemp -d)
    chmod 755 "$dl"   # apt's own user downloads into it
    if ! (cd "$dl" && apt-get download -q libwine-dev:i386 >/dev/null 2>&1); then
        if [ "$(id -u)" -ne 0 ]; then
            rm -rf "$dl"
            echo "Cannot download libwine-dev:i386. Run as root: apt-get update" >&2
            return 1
        fi
        apt-get update -q >/dev/null
        (cd "$dl" && apt-get download -q libwine-dev:i386 >/dev/null)
    fi
    rm -rf "$sdk"
    mkdir -p "$sdk"
    dpkg -x "$dl"/libwine-dev_*.deb "$sdk"
    rm -rf "$dl"
    touch "$sdk/.unpacked"
    echo "Wine's PE headers and libraries unpacked into $sdk"
}

# As a user who is not root, bubblewrap makes its boxes in user namespaces
# of that user's own, which the kernel may have been told to refuse: say
# which setting does, and what to give it.
userns_allowed() {
    [ "$(id -u)" -ne 0 ] && have_cmd bwrap || return 0
    bash "$ROOT/tools/box.sh" -- true 2>/dev/null && return 0
    local settings=()
    [ "$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null)" != 0 ] ||
        settings+=(kernel.unprivileged_userns_clone=1)
    [ "$(cat /proc/sys/user/max_user_namespaces 2>/dev/null)" != 0 ] || settings+=(user.max_user_namespaces=63213)
    [ "$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null)" != 1 ] ||
        settings+=(kernel.apparmor_restrict_unprivileged_userns=0)
    echo "bubblewrap cannot make a box as $(id -un): this kernel refuses user namespaces to users who are not root." >&2
    if [ ${#settings[@]} -gt 0 ]; then
        echo "Run as root: sysctl -w ${settings[*]}" >&2
        echo "and, to keep it after a restart: printf '%s\\n' ${settings[*]} >/etc/sysctl.d/50-user-namespaces.conf" >&2
    else
        echo "None of the kernel settings for them is off; what bwrap says: $(bash "$ROOT/tools/box.sh" -- true 2>&1)" >&2
    fi
    return 1
}

if [ ${#need[@]} -eq 0 ]; then
    userns_allowed
    wine_sdk
    exit 0
fi

i386=1
grep -qx i386 <<<"$(dpkg --print-foreign-architectures)" || i386=0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing: ${need[*]}" >&2
    echo "Run as root:" >&2
    [ $i386 -eq 1 ] || echo "  dpkg --add-architecture i386" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${need[*]}" >&2
    exit 1
fi

[ $i386 -eq 1 ] || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# dpkg redraws its progress in place with carriage returns, even into a file
# or a pipe; keep only what a terminal would end up showing of each line, so
# that no log of ours holds one.
apt-get install -y -q --no-install-recommends "${need[@]}" | sed -e 's/\r$//' -e 's/.*\r//'
wine_sdk
