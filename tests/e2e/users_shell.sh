#!/usr/bin/env bash
# What a user's shell sets does not lead the scripts astray. A user's own
# Wine prefix, named by WINEPREFIX, is never written: a case,
# tools/screenshot.sh and tools/run.sh's path without a display all run in
# the project's prefixes, and the user's stays as it was, byte for byte.
# And a DISPLAY that is not there sends tools/run.sh to a virtual display.
#   users_shell.sh PIGMENTO.EXE DRIVER.EXE
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1 driver=$2
# Under build/, which the boxes see as it is, rather than under /tmp, which
# each box has its own of: a prefix there would be out of a box's reach.
mkdir -p "$ROOT/build"
work=$(mktemp -d "$ROOT/build/users-shell.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/users-prefix
out=$work/out

# A prefix in small: a registry of the user's and a file on drive C.
mkdir -p "$prefix/drive_c/users"
printf 'WINE REGISTRY Version 2\n;; the user'"'"'s own settings\n' >"$prefix/user.reg"
echo "years of work" >"$prefix/drive_c/users/thesis.txt"
snapshot() {
    (cd "$prefix" && find . -printf '%p %y %m %s %T@\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
before=$(snapshot)

status=0
step() {   # step WHAT COMMAND...: runs it with the user's prefix in the environment
    local what=$1
    shift
    if ! WINEPREFIX=$prefix "$@" >"$out" 2>&1; then
        cat "$out"
        echo "FAILED: $what"
        status=1
    fi
    if [ "$(snapshot)" != "$before" ]; then
        diff <(echo "$before") <(snapshot) || true
        echo "FAILED: $what changed the user's prefix $prefix"
        status=1
        before=$(snapshot)
    fi
}
step "tests/e2e/run.sh start" bash "$ROOT/tests/e2e/run.sh" "$exe" "$driver" start
step "tools/screenshot.sh" bash "$ROOT/tools/screenshot.sh" "$work/shot.png"
step "tools/run.sh without a display" env -u DISPLAY bash "$ROOT/tools/run.sh"
# A display named but not there is no display: the same road, said so.
step "tools/run.sh with a display that is not there" env DISPLAY=:65001 bash "$ROOT/tools/run.sh"
grep -q '^The display :65001 cannot be opened: using a virtual display instead' "$out" &&
    grep -q '^Screenshot: ' "$out" || { cat "$out"; echo "FAILED: tools/run.sh did not fall back to a virtual display"; status=1; }
[ $status -ne 0 ] || echo "the user's prefix is as it was after all three"
exit $status
