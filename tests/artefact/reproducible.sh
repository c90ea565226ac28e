#!/usr/bin/env bash
# Builds Pigmento.exe a second time from scratch in another folder, with the
# toolchain that made the first, and compares the two byte for byte.
#   reproducible.sh FIRST.EXE TOOLCHAIN_FILE SCRATCH_DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
first=$1 toolchain=$2 scratch=$3
rm -rf "$scratch"
cmake -S "$ROOT" -B "$scratch" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch" --target Pigmento >/dev/null
if cmp "$first" "$scratch/Pigmento.exe"; then
    echo "identical: $(stat -c %s "$first") bytes"
else
    echo "the two builds differ" >&2
    exit 1
fi
