#!/usr/bin/env bash
# Installs what is missing, builds the Windows program (with MinGW, and
# again through the MSVC branch with clang-cl as a check) and the host
# tests, and runs every test: unit tests, checks on both built exes, and the
# end-to-end cases under Wine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

# One run a checkout at a time: a second would build into the folders the
# first is reading. The lock goes with this script; no step inherits it.
mkdir -p build
exec {lock}>build/test.lock
if ! flock -n "$lock"; then
    echo "Another tools/test.sh is using $ROOT/build; try again once it has ended." >&2
    exit 1
fi

# Each step runs in a process group of its own, and TERM, HUP or Ctrl-C to
# this script ends the step's whole group, waiting for its clean-up: ctest
# that is stopped leaves its tests running, and they would go on alone.
STEP=
run_step() {
    set -m
    "$@" {lock}>&- &
    STEP=$!
    set +m
    local status=0
    wait "$STEP" || status=$?
    STEP=
    return $status
}
stop_steps() {   # stop_steps STATUS
    trap - INT TERM HUP
    if [ -n "$STEP" ]; then
        kill -TERM -- "-$STEP" 2>/dev/null || true
        local deadline=$((SECONDS + 20))
        while kill -0 -- "-$STEP" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
        kill -KILL -- "-$STEP" 2>/dev/null || true
    fi
    echo "tools/test.sh stopped" >&2
    exit "$1"
}
trap 'stop_steps 130' INT
trap 'stop_steps 143' TERM
trap 'stop_steps 129' HUP

run_step bash tools/setup.sh --msvc
jobs=$(nproc 2>/dev/null || echo 2)

run_step cmake --preset win32
run_step cmake --build --preset win32 -j "$jobs"
echo "Built build/win32/Pigmento.exe: $(stat -c %s build/win32/Pigmento.exe) bytes"

# Configured afresh each time: the toolchain file's flags are cached, and
# an edit to it would otherwise not reach the build.
run_step cmake --preset msvc-check --fresh
run_step cmake --build --preset msvc-check -j "$jobs"
echo "Built build/msvc-check/Pigmento.exe (clang-cl, a check of the MSVC branch): $(stat -c %s build/msvc-check/Pigmento.exe) bytes"

run_step cmake --preset host
run_step cmake --build --preset host -j "$jobs"
run_step ctest --preset host -j "$jobs"
# And tests/README's loop for a new case, in a fresh copy of the tree.
run_step bash tools/newcomer-loop.sh
