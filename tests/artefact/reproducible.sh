#!/usr/bin/env bash
# Builds Pigmento.exe a second time from scratch, from a copy of the sources
# in a folder whose path holds a space, with the toolchain that made the
# first, and compares the two byte for byte: the build depends on neither
# the folder nor its name.
# The scratch folder is this run's own, beside SCRATCH, and goes with it.
#   reproducible.sh FIRST.EXE TOOLCHAIN_FILE SCRATCH
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
first=$1 toolchain=$2
mkdir -p "$(dirname "$3")"
scratch=$(mktemp -d "$3.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
src="$scratch/source with space"
mkdir -p "$src"
(cd "$ROOT" && tar --exclude=./build --exclude=./.git -cf - .) | tar -C "$src" -xf -
# Wine's SDK for the MSVC branch, which its toolchain file finds beside it.
if [ -d "$ROOT/build/wine-sdk" ]; then
    mkdir -p "$src/build"
    ln -s "$ROOT/build/wine-sdk" "$src/build/wine-sdk"
fi
cmake -S "$src" -B "$scratch/second build" -DCMAKE_TOOLCHAIN_FILE="$src/${toolchain#"$ROOT"/}" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/second build" --target Pigmento >/dev/null
if cmp "$first" "$scratch/second build/Pigmento.exe"; then
    echo "identical: $(stat -c %s "$first") bytes, built again in \"$src\""
else
    echo "the two builds differ" >&2
    exit 1
fi
