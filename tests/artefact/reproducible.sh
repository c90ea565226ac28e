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
# Wine's SDK for the MSVC branch, which its toolchain file finds beside it:
# the checkout's, shared, which the second build only reads. What the SDK
# holds, by name, inode and time, is the same after it.
sdk_state() { [ ! -d "$ROOT/build/wine-sdk" ] || find "$ROOT/build/wine-sdk" -printf '%P %i %T@\n' | LC_ALL=C sort; }
if [ -d "$ROOT/build/wine-sdk" ]; then
    mkdir -p "$src/build"
    ln -s "$ROOT/build/wine-sdk" "$src/build/wine-sdk"
fi
sdk_state >"$scratch/sdk-before"
cmake -S "$src" -B "$scratch/second build" -DCMAKE_TOOLCHAIN_FILE="$src/${toolchain#"$ROOT"/}" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/second build" --target Pigmento >/dev/null
if ! sdk_state | diff "$scratch/sdk-before" - >"$scratch/sdk-changes"; then
    echo "the second build, through a link to the checkout's Wine SDK, changed what the SDK holds:" >&2
    head -n 5 "$scratch/sdk-changes" >&2
    exit 1
fi
if cmp "$first" "$scratch/second build/Pigmento.exe"; then
    echo "identical: $(stat -c %s "$first") bytes, built again in \"$src\""
else
    echo "the two builds differ" >&2
    exit 1
fi
