#!/usr/bin/env bash
# One end-to-end case in its Wine session, as tests/e2e/run.sh starts it:
# the driver against Pigmento.exe, and its verdict held to its exit status.
#   run-in-session.sh PIGMENTO.EXE DRIVER.EXE CASE [--NAME NUMBER]...
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tools/wine-path.sh"
. "$ROOT/tools/nearest-names.sh"
. "$ROOT/tools/deadlines.sh"
exe=$1 driver=$2 case=$3
shift 3
# The driver saves the screen into the box's /tmp, which goes with the box
# however the case ends; only a picture that was taken is kept, under
# build/e2e-failures/, named for the ctest test (or else for the case, the
# layout and the exe's build) and this run, so that no two runs share one,
# even of one case in one checkout; but for a self-test's, made to fail on
# every run, which takes the place of the last one's.
shots=$ROOT/build/e2e-failures
shot=/tmp/failure.bmp
# The driver checks that the screen is this layout before the case runs.
export PIGMENTO_E2E_DPI=$PIGMENTO_SESSION_DPI PIGMENTO_E2E_LAYOUT=$PIGMENTO_SESSION_LAYOUT PIGMENTO_E2E_SCREEN=$PIGMENTO_SESSION_SCREEN
# A second exe a case starts, by its Windows name.
[ -z "${PIGMENTO_E2E_UNAWARE_EXE:-}" ] || PIGMENTO_E2E_UNAWARE_EXE=$(wine_path "$PIGMENTO_E2E_UNAWARE_EXE")
# What a case the driver does not have means: a name it has not, or a
# driver built from other sources than these, whose cases.def has it.
unknown_case() {
    # The list of cases.def's cases that ctest gives (PIGMENTO_E2E_CASES).
    if [ -f "${PIGMENTO_E2E_CASES:-}" ] && awk -v c="$case" '$1 == c { found = 1 } END { exit !found }' "$PIGMENTO_E2E_CASES"; then
        echo "cases.def has case $case but this driver has not: it was built from other sources." \
             "cmake --build --preset host builds it from these"
        return
    fi
    local names
    names=$(wine "$(wine_path "$driver")" "$(wine_path "$exe")" --list </dev/null 2>/dev/null) || true
    echo "the driver has no case $case. The nearest names it has: $(nearest_names "$case" <<<"$names")"
}


# A hung case must not hang the run.
deadline=${E2E_TIMEOUT:-$PIGMENTO_CASE_SECONDS}
status=0
log=/tmp/driver.log
timeout "$deadline" wine "$(wine_path "$driver")" "$(wine_path "$exe")" "$case" \
    --shot "$(wine_path "$shot")" "$@" >"$log" 2>&1 || status=$?
cat "$log"
# A case passes only when the driver ends with status 0 and its last line
# is its own PASS: the shell sees an exit status Wine made from a Windows
# one, and a verdict alone could come from a driver that went wrong after it.
verdict=$(tail -n 1 "$log")
if [ $status -eq 2 ] && grep -qF "unknown case $case: " "$log"; then
    unknown_case
elif [ $status -eq 2 ] && grep -q '^usage: pigmento-driver' "$log"; then
    :   # the driver refused its arguments, and said why
elif [ $status -eq 124 ]; then
    echo "the case did not end within $deadline s (E2E_TIMEOUT), and was stopped there"
elif [ "$verdict" != "PASS $case" ] && [ "$verdict" != "FAIL $case" ]; then
    echo "the driver ended without a verdict for $case (status $status): it crashed, or was stopped"
    [ $status -ne 0 ] || status=1
elif [ "$verdict" = "PASS $case" ] && [ $status -ne 0 ]; then
    echo "the driver said PASS $case but ended with status $status"
elif [ "$verdict" = "FAIL $case" ] && [ $status -eq 0 ]; then
    echo "the driver said FAIL $case but ended with status 0"
    status=1
fi
# The driver writes binary output: lines end as on Linux, with no carriage return.
if grep -q $'\r' "$log"; then
    echo "the driver's output holds carriage returns"
    status=1
fi
if [ -s "$shot" ]; then
    mkdir -p "$shots"
    # A self-test's case is made to fail, on every run: its picture takes
    # the place of the last one's.
    kept=$shots/${PIGMENTO_E2E_TEST:-$case-$PIGMENTO_SESSION_LAYOUT-$(basename "$(dirname "$exe")")}
    case $case in selftest-*) ;; *) kept=$(mktemp -u "$kept.XXXXXX") ;; esac
    # Copied beside its name, then renamed: whole, or not there at all.
    if convert "$shot" /tmp/failure.png 2>/dev/null; then kept=$kept.png; shot=/tmp/failure.png; else kept=$kept.bmp; fi
    part=$(mktemp -u "$shots/.part.XXXXXX")
    cp "$shot" "$part" && mv "$part" "$kept" || rm -f "$part"
    echo "the screen at the first failure: $kept"
fi
exit $status
