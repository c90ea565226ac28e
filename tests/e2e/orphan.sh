#!/usr/bin/env bash
# A case whose ctest is killed outright (kill -9, which no trap sees) ends
# with it, within seconds, and leaves nothing running or behind: run.sh
# takes its parent's end for a TERM.
#   orphan.sh PIGMENTO.EXE DRIVER.EXE
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1 driver=$2
work=$(mktemp -d)
parent=
cleanup() {
    [ -z "$parent" ] || kill -KILL -- "-$parent" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# The exe from a folder of its own, so that the driver's log, which run.sh
# names for the exe's folder, is this run's alone.
mkdir "$work/orphan"
rm -f "$ROOT"/build/e2e-failures/soak-96-orphan.*.log
cp "$exe" "$work/orphan/"
# The parent, standing in for ctest: starts the soak, the longest case, and waits.
setsid bash -c 'bash "$1" "$2" "$3" soak >"$4/log" 2>&1 & echo $! >"$4/run.pid"; wait' _ \
    "$ROOT/tests/e2e/run.sh" "$work/orphan/$(basename "$exe")" "$driver" "$work" </dev/null &
parent=$!
deadline=$((SECONDS + 90))
until [ -s "$work/run.pid" ] && grep -qs '^case soak' "$ROOT"/build/e2e-failures/soak-96-orphan.*.log; do
    if [ $SECONDS -ge $deadline ]; then
        cat "$work/log" 2>/dev/null
        echo "FAILED: the soak did not start within 90 s"
        exit 1
    fi
    sleep 0.1
done
run=$(cat "$work/run.pid")
kill -KILL "$parent"
t0=$SECONDS
while kill -0 "$run" 2>/dev/null; do
    if [ $((SECONDS - t0)) -ge 20 ]; then
        echo "FAILED: run.sh still runs 20 s after its parent was killed outright"
        exit 1
    fi
    sleep 0.1
done
echo "run.sh ended $((SECONDS - t0)) s after its parent"
# What it ran under: the slot's prefix, the same as run.sh's.
. "$ROOT/tools/wine-session.sh"
status=0
if pid=$(wine_server_pid); then
    echo "FAILED: the wineserver of $WINEPREFIX (pid $pid) still runs"
    status=1
fi
x=$ROOT/build/$(basename "$WINEPREFIX").x
[ ! -e "$x" ] || { echo "FAILED: left behind: $x"; status=1; }
grep -q '^the screen at the first failure' "$work/log" && { echo "FAILED: the case failed before it was stopped"; status=1; }
exit $status
