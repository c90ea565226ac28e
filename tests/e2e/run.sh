#!/usr/bin/env bash
# Runs one end-to-end case of the driver against Pigmento.exe under Wine, in
# a session of its own (tools/wine-session.sh) with its own X server: Xvfb,
# or Xorg for two monitors. What runs there is run-in-session.sh.
#   run.sh [--layout L] PIGMENTO.EXE DRIVER.EXE CASE [--NAME NUMBER]...
#   run.sh [--layout L] prepare       only make the layout's Wine prefix, once
# L is the screen: a DPI (96, the default, or 144) or dual (two monitors,
# the left one at negative coordinates). On a failure the screen as the
# case saw it is saved under build/e2e-failures/, named for the case and
# this run.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SESSION=$ROOT/tools/wine-session.sh
usage() {   # usage MISTAKE
    echo "run.sh: $1" >&2
    echo "usage: run.sh [--layout L] PIGMENTO.EXE DRIVER.EXE CASE [--NAME NUMBER]... | prepare" >&2
    exit 2
}
layout=96
if [ "${1:-}" = --layout ]; then
    [ $# -ge 2 ] || usage "--layout needs a layout"
    layout=$2
    shift 2
fi
why=$(bash "$SESSION" "$layout" --check 2>&1) || usage "$why"
cases=$ROOT/tests/e2e/cases.def

if [ "${1:-}" = prepare ]; then
    bash "$SESSION" "$layout" --prepare
    echo "Wine prefix ready for the $layout layout"
    exit 0
fi
[ $# -ge 3 ] || usage "want the probe's exe, the driver's exe and a case; given $# arguments"
# A case the driver has not is named before a session starts: its cases are
# cases.def's, and selftest.def's self-tests.
. "$ROOT/tools/nearest-names.sh"
known=$(sed -n 's/^E2E_CASE("\([^"]*\)".*/\1/p' "$cases"
        sed -n 's/^E2E_SELFTEST("\([^"]*\)".*/selftest-\1/p' "$ROOT/tests/e2e/selftest.def")
grep -qxF -- "$3" <<<"$known" || usage "the driver has no case $3. The nearest names it has: $(nearest_names "$3" <<<"$known")"
# A driver older than the list of cases may lack a case, or run an old one.
# (One that is missing, the session names.)
if [ -e "$2" ] && [ ! "$2" -nt "$cases" ]; then
    echo "the driver $2 is older than $cases, so it may lack case $3 or run an old one:" \
         "cmake --build --preset host builds it again" >&2
    exit 1
fi
exes=(--exe "$1" gui --exe "$2" console)
[ -z "${PIGMENTO_E2E_UNAWARE_EXE:-}" ] || exes+=(--exe "$PIGMENTO_E2E_UNAWARE_EXE" gui)
exec bash "$SESSION" "$layout" "${exes[@]}" -- bash "$ROOT/tests/e2e/run-in-session.sh" "$@"
