#!/usr/bin/env bash
# Builds Pigmento.exe a second time from scratch in another folder and
# compares it byte for byte with the first build.
#   reproducible.sh FIRST.EXE SCRATCH_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
first=$1 scratch=$2
rm -rf "$scratch"
cmake -S "$ROOT" -B "$scratch" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch" --target Pigmento >/dev/null
if cmp "$first" "$scratch/Pigmento.exe"; then
    echo "identical: $(stat -c %s "$first") bytes"
else
    echo "the two builds differ" >&2
    exit 1
fi
