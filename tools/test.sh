#!/usr/bin/env bash
# Installs what is missing, builds the Windows program (with MinGW, and
# again through the MSVC branch with clang-cl as a check) and the host
# tests, runs every test (unit tests, checks on both built exes, the
# end-to-end cases under Wine, and the tests of the project's own
# scripts). The newcomer's loop, which needs a fresh copy and a build of
# its own, is CI's (.ci/run), or tools/newcomer-loop.sh by hand.
#   tools/test.sh [-j N]
#     -j N  N jobs at once in every build and ctest it starts
#           (tools/jobs.sh says where else N comes from)
# sh would stop at the next line with a message about pipefail.
[ -n "${BASH_VERSION:-}" ] || { echo "tools/test.sh: run it with bash: bash tools/test.sh" >&2; exit 2; }
set -euo pipefail
# Through a link from another folder, the checkout is where the script is.
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$ROOT"

. "$ROOT/tools/jobs.sh"

# Told by an argument that it runs in its box, not by the environment,
# which whatever it starts would inherit: a copy of this script that a
# test runs must make a box of its own.
if [ "${1:-}" != --in-its-box ]; then
    usage() {   # usage MISTAKE
        echo "tools/test.sh: $1" >&2
        echo "usage: tools/test.sh [-j N]" >&2
        exit 2
    }
    given=
    while [ $# -gt 0 ]; do
        case $1 in
            -j) [ $# -ge 2 ] || usage "-j needs a number of jobs"
                given=$2; shift ;;
            -j*) given=${1#-j} ;;
            *) usage "$1: it takes no arguments but -j N" ;;
        esac
        shift
    done
    jobs_from "$given" 2>/dev/null || usage "$(jobs_from "$given" 2>&1)"
    # One run a checkout at a time: a second would build into the folders
    # the first is reading, so it waits. Every process of the run holds the
    # lock, and all of them end with the run's box, so it is free again
    # exactly when nothing of the run is left (a run killed outright lets
    # go of it a moment after its processes stop showing in /proc).
    mkdir -p build
    # A step that fails on a full disk (the set-up's downloads, a build, a
    # test's prefix) is named for it, once, by the script outside the box:
    # by a probe of build/, or by what the steps said on their standard
    # error, which goes to a file outside build/ as well (a compiler that
    # ran out of room deletes what it was writing, and room is back).
    . tools/full-disk.sh
    errors=$(mktemp "${TMPDIR:-/tmp}/pigmento-test-errors.XXXXXX")
    trap 'status=$?; [ $status -eq 0 ] || ! said=$(full_disk_says "$ROOT/build" "$errors") ||
          echo "tools/test.sh: $said" >&2; rm -f "$errors"' EXIT
    exec {lock}>build/test.lock
    if ! flock -n "$lock"; then
        echo "Another tools/test.sh is using $ROOT/build: waiting for it to end." >&2
        flock "$lock"
    fi
    bash tools/setup.sh --msvc
    # What an earlier run that was stopped outright may have left in build/:
    # the scratch folders and empty pictures of the tests before they kept
    # their scratch in their own boxes, and the user's-shell test's, which
    # must be where every box sees it. Nothing reads them.
    rm -rf build/layout-test.* build/box-test.* build/host/lists-current.* build/users-shell.*
    [ ! -d build/e2e-failures ] || find build/e2e-failures -type f -empty -delete
    # The steps run in the box (tools/box.sh), so that nothing of the run
    # goes on alone, however this script ends. The box is this script's
    # child, not its replacement: it dies with its parent, which must be
    # this script, never the shell that started it (nohup tools/test.sh &
    # goes on after that shell ends).
    exec {said_fd}> >(tee -a "$errors" >&2)
    tee_pid=$!
    status=0
    bash tools/box.sh -- bash "$ROOT/tools/test.sh" --in-its-box 2>&"$said_fd" || status=$?
    # What the steps said is all in the file once the tee has ended.
    exec {said_fd}>&-
    wait "$tee_pid" 2>/dev/null || true
    exit $status
fi

# The count the script outside the box settled, which its environment brought.
jobs_from
jobs=$JOBS
# The host tree's build brings the presets it names up to date first, in
# their order (CMakePresets.json), a toolchain's edit included
# (cmake/build-preset.cmake).
cmake --preset host
cmake --build --preset host -j "$jobs"
echo "Built build/win32/Pigmento.exe: $(stat -c %s build/win32/Pigmento.exe) bytes"
echo "Built build/msvc-check/Pigmento.exe (clang-cl, a check of the MSVC branch): $(stat -c %s build/msvc-check/Pigmento.exe) bytes"
# Tests labelled root make and enter Debian roots: for another user they
# are left out, and counted.
if [ "$(id -u)" -eq 0 ]; then
    ctest --preset host -j "$jobs"
else
    echo "Not root: leaving out the $(ctest --preset host -L '^root$' --show-only=json-v1 | jq '.tests | length') tests labelled root (they make and enter Debian roots)"
    ctest --preset host -j "$jobs" -LE '^root$'
fi
