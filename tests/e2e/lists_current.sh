#!/usr/bin/env bash
# ctest stops with the command to give when a list of cases is newer than
# the tests made from it, rather than running the old list. Shown by making
# the tests' stamp older than cases.def, for the moment of one ctest -N;
# its time is put back on every way out. Runs alone (RUN_SERIAL): no other
# ctest of the build may read it meanwhile.
#   lists_current.sh BUILD-DIR STAMP
set -euo pipefail
build=$1
stamp=$2
[ -f "$stamp" ] || { echo "FAILED: no $stamp"; exit 1; }
kept=$(stat -c %y "$stamp")
trap 'touch -d "$kept" "$stamp"' EXIT
touch -d @0 "$stamp"
status=0
out=$(ctest --test-dir "$build" -N 2>&1) || status=$?
if [ $status -eq 0 ]; then
    echo "$out" | tail -n 5
    echo "FAILED: ctest listed the old tests of a changed cases.def"
    exit 1
fi
said=$(tr -s ' \n' ' ' <<<"$out")
if ! grep -q "cases.def changed after this tree's tests were made from it, so ctest would run the old list. Build this tree again first: cmake --build --preset host" <<<"$said"; then
    echo "$out"
    echo "FAILED: ctest did not say why it stopped, and what to do"
    exit 1
fi
echo "ctest stopped: ...cases.def changed after this tree's tests were made from it ... cmake --build --preset host"
