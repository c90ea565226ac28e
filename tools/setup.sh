#!/usr/bin/env bash
# Installs what building and testing Pigmento needs on Debian, or, when not
# root, prints the command that would. Safe to run again: it installs only
# what is missing.
#   setup.sh            what the build, the run and the tests need
#   setup.sh --bench    and what tools/bench.sh needs besides (gnuplot)
set -euo pipefail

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
# A stand-in "convert" may sit earlier on PATH; the real one comes with the package.
[ -x /usr/bin/convert ] && [ -x /usr/bin/import ] || need+=(imagemagick)

if [ "${1:-}" = --bench ]; then
    have_cmd gnuplot            || need+=(gnuplot-nox)
fi

if [ ${#need[@]} -eq 0 ]; then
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
