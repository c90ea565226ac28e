#!/usr/bin/env bash
# .ci/run stopped while its replay, its Debian run and the newcomer's loop
# go side by side, as a user or CI stops it: TERM, HUP or kill -9 to it,
# or Ctrl-C (INT to its process group). Within 10 s nothing it started
# runs. And each of the three that fails alone fails it. Its steps are
# stand-ins, in a checkout of .ci/run and the box, that wait, or end at
# once with the status PIGMENTO_CI_STEP_STATUS_<step> gives when
# PIGMENTO_CI_STEPS_END is set; each run is told by a mark in its
# environment.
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
steps="replay-faults test-debian newcomer-loop"
cp "$src/.ci/run" "$co/.ci/run"
cp "$src/tools/box.sh" "$co/tools/"
# The test command passes at once; the replay and the Debian run wait, each
# in a process of its own that says it began.
printf 'exit 0\n' >"$co/tools/test.sh"
for step in $steps; do
    printf 'echo %s-began >>"%s/began"\nif [ -n "${PIGMENTO_CI_STEPS_END:-}" ]; then exit "${PIGMENTO_CI_STEP_STATUS_%s:-0}"; fi\nsleep 600 &\nwait\n' \
        "$step" "$co" "${step//-/_}" >"$co/tools/$step.sh"
done
all_began() { [ "$(grep -c began "$co/began" 2>/dev/null)" = 3 ]; }

status=0
# Each step that fails alone fails the run, and the run says which.
for step in $steps; do
    got=0
    (cd "$co" && env PIGMENTO_CI_STEPS_END=1 "PIGMENTO_CI_STEP_STATUS_${step//-/_}=3" timeout 60 bash .ci/run) \
        >"$work/$step.log" 2>&1 </dev/null || got=$?
    if [ $got -eq 0 ] || [ $got -eq 124 ]; then
        echo "FAILED: with $step failing, .ci/run ended with $got: $(cat "$work/$step.log")"
        status=1
    fi
done
for way in TERM HUP KILL INT; do
    rm -f "$co/began"
    (cd "$co" && exec setsid env "$mark" bash .ci/run) >"$work/$way.log" 2>&1 </dev/null &
    run=$!
    if ! wait_until 30 all_began; then
        echo "FAILED: .ci/run never reached its replay, Debian run and newcomer's loop: $(cat "$work/$way.log")"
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
[ $status -ne 0 ] || echo "each of its steps failing fails .ci/run;" \
    "TERM, HUP, kill -9 and Ctrl-C each ended all that .ci/run started within 10 s"
exit $status
