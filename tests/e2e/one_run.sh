#!/usr/bin/env bash
# One run of the tests of a build at a time: the first test of a ctest run
# (begin, a fixture's set-up) records that ctest as the build's user, and
# the last (end, its clean-up) lets go. A second ctest of the same build
# meanwhile fails at once, saying why, instead of sharing the prefixes,
# pictures and second builds of the first. Both ends also clear what an
# earlier run that was killed outright left of every prefix not in use
# (tools/wine-session.sh's sweep).
#   one_run.sh begin|end BUILD-DIR
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
what=$1 lock=$2/ctest-run.pid
# The ctest that runs this test, and when it started: a pid alone may
# have been reused by the time another run reads it.
me="$PPID $(cut -d ' ' -f 22 "/proc/$PPID/stat")"
running() {   # running "PID START": whether that process still runs
    local pid=${1% *}
    [ -r "/proc/$pid/stat" ] && [ "$(cut -d ' ' -f 22 "/proc/$pid/stat")" = "${1#* }" ]
}
. "$ROOT/tools/wine-session.sh"
case $what in
    begin)
        tmp=$lock.$$
        echo "$me" >"$tmp"
        for try in 1 2; do
            if ln "$tmp" "$lock" 2>/dev/null; then
                rm -f "$tmp"
                wine_session_sweep
                exit 0
            fi
            owner=$(cat "$lock" 2>/dev/null || true)
            if [ -n "$owner" ] && [ "$owner" != "$me" ] && running "$owner"; then
                rm -f "$tmp"
                echo "Another ctest (pid ${owner% *}) is running the tests of $2; wait for it to end," \
                     "or stop it (kill ${owner% *}). Its tests and these would share this build's Wine" \
                     "prefixes and files."
                exit 1
            fi
            # Left by a run that was killed outright.
            rm -f "$lock"
        done
        rm -f "$tmp"
        echo "cannot take $lock"
        exit 1 ;;
    end)
        if [ "$(cat "$lock" 2>/dev/null || true)" = "$me" ]; then
            wine_session_sweep
            rm -f "$lock"
        fi ;;
    *) echo "usage: one_run.sh begin|end BUILD-DIR" >&2; exit 2 ;;
esac
