#!/usr/bin/env bash
# Installs what building and testing Pigmento needs on Debian, or, when not
# root, prints the command that would. Safe to run again: it installs only
# what is missing.
#   setup.sh            what the build, the run and the tests need
#   setup.sh --msvc     and the check of the MSVC branch: LLVM's clang-cl,
#                       lld-link and llvm-rc, libc++'s headers, and Wine's PE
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

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd cmake                  || need+=(cmake)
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
# Two monitors: 32-bit Wine loads these itself and, without Xinerama, falls
# back to one monitor whatever the X server offers; xrandr splits the screen.
have_pkg libxinerama1:i386      || need+=(libxinerama1:i386)
have_pkg libxrandr2:i386        || need+=(libxrandr2:i386)
have_pkg libxrender1:i386       || need+=(libxrender1:i386)
have_cmd xrandr                 || need+=(x11-xserver-utils)
# A stand-in "convert" may sit earlier on PATH; the real one comes with the package.
[ -x /usr/bin/convert ] && [ -x /usr/bin/import ] || need+=(imagemagick)

if [ $msvc -eq 1 ]; then
    have_cmd clang-cl-14        || need+=(clang-tools-14)
    have_cmd lld-link-14        || need+=(lld-14)
    have_cmd llvm-mt-14         || need+=(llvm-14)
    have_pkg libc++-14-dev      || need+=(libc++-14-dev)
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

if [ ${#need[@]} -eq 0 ]; then
    wine_sdk
    exit 0
fi

i386=1
dpkg --print-foreign-architectures | grep -qx i386 || i386=0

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
apt-get install -y -q --no-install-recommends "${need[@]}"
wine_sdk
