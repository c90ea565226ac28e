#!/usr/bin/env bash
# A second ctest of a build whose tests are running is refused at once,
# saying why, and leaves the first's hold as it was. Run by the first, which
# holds the build (the one-run fixture).
#   second_ctest.sh BUILD-DIR
set -euo pipefail
build=$1
held=$(cat "$build/ctest-run.pid")
status=0
out=$(ctest --test-dir "$build" -R '^one-run\.begin$' --output-on-failure 2>&1) || status=$?
if [ $status -eq 0 ]; then
    echo "$out"
    echo "FAILED: a second ctest of $build ran"
    exit 1
fi
if ! grep -q "Another ctest (pid ${held% *}) is running the tests of $build" <<<"$out"; then
    echo "$out"
    echo "FAILED: the second ctest did not say why it stopped"
    exit 1
fi
[ "$(cat "$build/ctest-run.pid")" = "$held" ] || { echo "FAILED: the second ctest took the first's hold"; exit 1; }
echo "a second ctest was refused: Another ctest (pid ${held% *}) ..."
