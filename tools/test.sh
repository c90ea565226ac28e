#!/usr/bin/env bash
# Installs what is missing, builds the Windows program (with MinGW, and
# again through the MSVC branch with clang-cl as a check) and the host
# tests, and runs every test: unit tests, checks on both built exes, and the
# end-to-end cases under Wine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
bash tools/setup.sh --msvc
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset win32
cmake --build --preset win32 -j "$jobs"
echo "Built build/win32/Pigmento.exe: $(stat -c %s build/win32/Pigmento.exe) bytes"

# Configured afresh each time: the toolchain file's flags are cached, and
# an edit to it would otherwise not reach the build.
cmake --preset msvc-check --fresh
cmake --build --preset msvc-check -j "$jobs"
echo "Built build/msvc-check/Pigmento.exe (clang-cl, a check of the MSVC branch): $(stat -c %s build/msvc-check/Pigmento.exe) bytes"

cmake --preset host
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"
