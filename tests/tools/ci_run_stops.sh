#!/usr/bin/env bash
# .ci/run stopped while its replay and its Debian run go side by side, as
# a user or CI stops it: TERM, HUP or kill -9 to it, or Ctrl-C (INT to its
# process group). Within 10 s nothing it started runs. Its steps are
# stand-ins that wait, in a checkout of .ci/run and the box; each run is
# told by a mark in its environment.
#   ci_run_stops.sh CHECKOUT
set -euo pipefail
src=$1
work=$(mktemp -d)
chmod 755 "$work"
mark=PIGMENTO_CI_RUN_STOPS=$$-$RANDOM
. "$src/tests/marked.sh"
. "$src/tools/wait-until.sh"
trap 'kill -KILL $(marked "$mark") 2>/dev/null || true; rm -rf "$work"' EXIT

co="$work/a checkout"
mkdir -p "$co/.ci" "$co/tools"
cp "$src/.ci/run" "$co/.ci/run"
cp "$src/tools/box.sh" "$co/tools/"
# The test command passes at once; the replay and the Debian run wait, each
# in a process of its own that says it began.
printf 'exit 0\n' >"$co/tools/test.sh"
for step in replay-faults test-debian; do
    printf 'echo %s-began >>"%s/began"\nsleep 600 &\nwait\n' "$step" "$co" >"$co/tools/$step.sh"
done
both_began() { [ "$(grep -c began "$co/began" 2>/dev/null)" = 2 ]; }

status=0
for way in TERM HUP KILL INT; do
    rm -f "$co/began"
    (cd "$co" && exec setsid env "$mark" bash .ci/run) >"$work/$way.log" 2>&1 </dev/null &
    run=$!
    if ! wait_until 30 both_began; then
        echo "FAILED: .ci/run never reached its replay and Debian run: $(cat "$work/$way.log")"
        exit 1
    fi
    case $way in INT) kill -INT -- "-$run" ;; *) kill "-$way" "$run" ;; esac
    if ! wait_until 10 none_marked "$mark"; then
        echo "FAILED: 10 s after $way to .ci/run, what it started still runs:"
        for p in $(marked "$mark"); do echo "  $p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"; done
        kill -KILL $(marked "$mark") 2>/dev/null || true
        status=1
    fi
    wait "$run" 2>/dev/null || true
done
[ $status -ne 0 ] || echo "TERM, HUP, kill -9 and Ctrl-C each ended all that .ci/run started within 10 s"
exit $status
