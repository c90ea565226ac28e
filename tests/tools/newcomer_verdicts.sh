#!/usr/bin/env bash
# The newcomer's loop's own verdicts (tools/newcomer-loop.sh, sourced): a
# mistake whose command succeeds, or whose output does not say what it
# must, fails the loop; one that fails saying it passes; a step that fails
# fails the loop. However the loop ends, its copy of the tree is removed.
#   newcomer_verdicts.sh CHECKOUT FILECHECK
set -euo pipefail
loop=$1/tools/newcomer-loop.sh filecheck=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

# One verdict of the loop, in a process of its own: WANT is its status.
verdict() {   # verdict WHAT WANT SAYS FUNCTION ARG...
    local what=$1 want=$2 says=$3 got=0
    shift 3
    # Sourced with no arguments, as the loop takes none; its copy's build
    # is one cache that names FileCheck.
    TMPDIR=$tmp bash -c 'filecheck=$1 && shift && run=("$@") && set -- && . "$0" && mkdir -p "$src/build/host" &&
        echo "PIGMENTO_FILECHECK:FILEPATH=$filecheck" >"$src/build/host/CMakeCache.txt" && "${run[@]}"' \
        "$loop" "$filecheck" "$@" >"$tmp/said" 2>&1 || got=$?
    [ $got -eq "$want" ] || fail "$what: ended with $got, want $want: $(cat "$tmp/said")"
    [ -z "$says" ] || grep -qF -- "$says" "$tmp/said" || fail "$what: said \"$(cat "$tmp/said")\", want \"$says\""
    left=$(find "$tmp" -mindepth 1 -maxdepth 1 -name 'pigmento newcomer.*')
    [ -z "$left" ] || fail "$what: the loop left its copy: $left"
}
verdict "a mistake whose command succeeds" 1 'passed, but it is a mistake' \
    mistake "a mistake" "anything" true
verdict "a mistake that says another thing" 1 'did not say: the {{[a-z]+}} is wrong' \
    mistake "a mistake" "the {{[a-z]+}} is wrong" sh -c 'echo "the case is fine"; exit 1'
verdict "a mistake that says what it must" 0 '' \
    mistake "a mistake" "the {{[a-z]+}} is wrong" sh -c 'echo "the case is wrong"; exit 1'
verdict "a step that fails" 1 '"a step" failed' \
    step "a step" false
[ $status -ne 0 ] || echo "a mistake passes only by failing and saying so; a failed step fails; no copy is left"
exit $status
