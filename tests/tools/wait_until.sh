#!/usr/bin/env bash
# wait_until (tools/wait-until.sh), on which every "within N s" of the tests
# stands: a condition that never holds fails once its deadline has passed,
# and not before; one that comes to hold meanwhile succeeds as soon as it
# does; one that holds at once succeeds at once.
#   wait_until.sh CHECKOUT
set -euo pipefail
ROOT=$1
. "$ROOT/tools/wait-until.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }
ms() { date +%s%3N; }

t0=$(ms)
if wait_until 1 false; then fail "a condition that never held passed"; fi
took=$(($(ms) - t0))
[ $took -ge 900 ] || fail "a condition that never held failed after $took ms, before its deadline of 1 s"
[ $took -lt 5000 ] || fail "a deadline of 1 s took $took ms to pass"

( sleep 0.5; touch "$work/ready" ) &
t0=$(ms)
wait_until 10 test -e "$work/ready" || fail "a condition that came to hold after 0.5 s was not seen within 10 s"
took=$(($(ms) - t0))
[ $took -lt 5000 ] || fail "a condition that held after 0.5 s took $took ms to be seen"
wait

wait_until 0 true || fail "a condition that held at once failed with a deadline of 0 s"
[ $status -ne 0 ] || echo "fails at its deadline, not before; succeeds once the condition holds"
exit $status
