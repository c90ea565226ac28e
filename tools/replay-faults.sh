#!/usr/bin/env bash
# Replays the planted faults of tests/faults/catalogue through ctest: each
# fault is the test fault.NAME of the faults preset (tests/faults/faults.cmake
# and tools/replay-fault.sh say how one is replayed), and this script only
# checks what it is asked, readies the trees and runs ctest, in the box
# (tools/box.sh), so that nothing of the replay outlives it.
#
#   tools/replay-faults.sh [-j N] [-V] [--ci] [--needs wine10] [--without-wine] [--list] [NAME...]
#
# NAME picks faults by name; --needs wine10 those shown only under Wine 10;
# --without-wine those whose tests run no Wine; --list prints the choice,
# as ctest -N does; -V every fault's verdict, not only those of the faults
# that are not as they must be. --ci is .ci/run's choice, which follows from the
# machine, never from the clock: with 6 jobs or more, every fault; with
# fewer, where the whole replay would take longer than all the rest of CI,
# the faults whose files the newest commit changed (a shallow clone is
# deepened by one commit, or, when it cannot be, the faults without Wine
# are replayed, and it says so). -j N is the jobs of the whole replay (tools/jobs.sh says where
# else N comes from); each fault takes two.
# The same by hand: ctest --preset faults [-R ...] [-L ...] [-j N], once
# cmake --preset host and cmake --preset faults have configured the trees.
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
CATALOGUE=$ROOT/tests/faults/catalogue
. "$ROOT/tools/jobs.sh"
. "$ROOT/tools/nearest-names.sh"
usage() {   # usage MISTAKE
    echo "tools/replay-faults.sh: $1" >&2
    echo "usage: tools/replay-faults.sh [-j N] [-V] [--ci] [--needs wine10] [--without-wine] [--list] [NAME...]" >&2
    exit 2
}
given= ci=0 list=0 verbose=() select=() picked=()
while [ $# -gt 0 ]; do
    case $1 in
        -j) [ $# -ge 2 ] || usage "-j needs a number of jobs"
            given=$2; shift ;;
        -j*) given=${1#-j} ;;
        --needs) [ "${2:-}" = wine10 ] || usage "--needs ${2:-}: the one need a fault can name is wine10"
            select+=(-L '^wine10$'); shift ;;
        --without-wine) select+=(-LE '^wine$') ;;
        --ci) ci=1 ;;
        -V) verbose=(-V) ;;
        --list) list=1 ;;
        -*) usage "no option $1" ;;
        *) picked+=("$1") ;;
    esac
    shift
done
jobs_from "$given" 2>/dev/null || usage "$(jobs_from "$given" 2>&1)"

# Each name must be a fault's: a mistyped one is told the nearest names.
mapfile -t names < <(sed -n 's/^fault: *//p' "$CATALOGUE")
for p in ${picked[@]+"${picked[@]}"}; do
    grep -qxF -- "$p" <<<"$(printf '%s\n' "${names[@]}")" && continue
    nearest=$(nearest_names "$p" <<<"$(printf '%s\n' "${names[@]}")")
    usage "no fault named $p in tests/faults/catalogue; the nearest: $nearest"
done
# Names as one expression for ctest -R, each matched whole.
if [ ${#picked[@]} -gt 0 ]; then
    select+=(-R "^fault\\.($(printf '%s\n' "${picked[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd '|'))\$")
fi

# On a small machine, CI replays the faults of the newest commit's files:
# one run of those labelled by such a file. With no commit before this one
# to tell them by, the faults without Wine.
if [ $ci -eq 1 ] && [ "$JOBS" -lt 6 ]; then
    select=(-L '^no-wine$')
    git -C "$ROOT" rev-parse -q --verify 'HEAD~1^{commit}' >/dev/null 2>&1 ||
        git -C "$ROOT" fetch -q --deepen=1 2>/dev/null || true
    if git -C "$ROOT" rev-parse -q --verify 'HEAD~1^{commit}' >/dev/null 2>&1; then
        changed=$( (cd "$ROOT" && git diff --name-only HEAD~1 -- && git ls-files --others --exclude-standard) |
                   sed 's/[][\.*^$+?(){}|]/\\&/g' | sort -u | paste -sd '|')
        echo "$JOBS jobs: replaying the faults of the newest commit's files"
        select=(-L "^file:($changed)\$" --no-tests=ignore)
    else
        echo "$JOBS jobs, and no commit before this one here: replaying the faults without Wine"
    fi
fi

if [ $list -eq 0 ]; then
    # What the copies' builds need, as tools/test.sh has it: installed if
    # missing (or the command that would, when not root), and Wine's SDK
    # unpacked into this checkout's build/, which the copies borrow.
    bash "$ROOT/tools/setup.sh" --msvc
fi
# The fault tests' tree, from the host tree's labels.
mkdir -p "$ROOT/build/faults"
(cd "$ROOT" && cmake --preset host && cmake --preset faults) >"$ROOT/build/faults/configure.log" 2>&1 ||
    { cat "$ROOT/build/faults/configure.log" >&2; echo "tools/replay-faults.sh: the trees could not be configured (above)" >&2; exit 1; }

extra=(-j "$JOBS" --no-label-summary ${verbose[@]+"${verbose[@]}"})
[ $list -eq 0 ] || extra=(-N)
cd "$ROOT"
# The box is this script's child: it ends with it, however it ends.
status=0
bash "$ROOT/tools/box.sh" -- ctest --preset faults ${select[@]+"${select[@]}"} "${extra[@]}" || status=1
exit $status
