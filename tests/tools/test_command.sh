#!/usr/bin/env bash
# tools/test.sh as its users misuse it, in a checkout whose path holds a
# space, with stand-ins for cmake, ctest and tools/setup.sh: TERM, HUP or
# kill -9 to it, or kill -9 to the script inside its box, ends ctest and
# the case ctest started within 10 s; a second run of the same checkout is
# refused meanwhile, saying why, and is not refused once the first is gone.
# The processes of a run are told by a mark in their environment.
#   test_command.sh TOOLS-TEST-SH
set -euo pipefail
script=$1
work=$(mktemp -d)
co="$work/my src"
stand_ins=$co/stand-ins
mark=pigmento-test-command-$$-$RANDOM
. "$(dirname "$0")/../marked.sh"
. "$(dirname "$0")/../../tools/wine-box.sh"   # wait_until
run_marked() { marked "PIGMENTO_TEST_COMMAND=$mark"; }
all_gone() { wait_until "$1" none_marked "PIGMENTO_TEST_COMMAND=$mark"; }
trap 'kill -KILL $(run_marked) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$co/tools" "$co/build/win32" "$co/build/msvc-check" "$stand_ins"
cp "$script" "$co/tools/test.sh"
printf '#!/bin/sh\nexit 0\n' >"$co/tools/setup.sh"
touch "$co/build/win32/Pigmento.exe" "$co/build/msvc-check/Pigmento.exe"
printf '#!/bin/sh\nexit 0\n' >"$stand_ins/cmake"
# ctest starts a case that runs until it is stopped, as a soak does.
printf '#!/bin/sh\nsleep 600 &\necho ctest-started\nwait\n' >"$stand_ins/ctest"
chmod +x "$stand_ins/cmake" "$stand_ins/ctest"
status=0
fail() { echo "FAILED: $*"; status=1; }

# Starts a run of the checkout; RUN is its pid.
start() {   # start LOG
    setsid env PATH="$stand_ins:$PATH" PIGMENTO_TEST_COMMAND="$mark" bash "$co/tools/test.sh" >"$1" 2>&1 </dev/null &
    run=$!
}
# The script itself, inside its box: the marked bash that runs it.
inner_script() {
    local p
    for p in $(run_marked); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = bash ] && grep -qs 'tools/test\.sh' "/proc/$p/cmdline" &&
            { echo "$p"; return 0; }
    done
    return 1
}

for way in TERM HUP KILL KILL-inside; do
    log=$work/run-$way.log
    start "$log"
    if ! wait_until 30 grep -qs ctest-started "$log"; then
        cat "$log"
        fail "test.sh never reached ctest"
        kill -KILL $(run_marked) 2>/dev/null || true
        continue
    fi
    if [ $way = TERM ]; then
        # Meanwhile a second run of the same checkout is refused.
        second_status=0
        timeout 20 env PATH="$stand_ins:$PATH" bash "$co/tools/test.sh" >"$work/second.log" 2>&1 </dev/null ||
            second_status=$?
        [ $second_status -ne 0 ] || fail "a second run of the checkout was not refused"
        grep -q "Another tools/test.sh is using $co/build" "$work/second.log" ||
            fail "the second run did not say why: $(cat "$work/second.log")"
    fi
    case $way in
        KILL-inside) target=$(inner_script) || { fail "no script inside the box"; target=$run; }; kill -KILL "$target" ;;
        *) kill -"$way" "$run" ;;
    esac
    if ! all_gone 10; then
        fail "after $way to test.sh, its steps still run 10 s on: $(run_marked | tr '\n' ' ')"
        kill -KILL $(run_marked) 2>/dev/null || true
    fi
    wait "$run" 2>/dev/null || true
    # Nothing of the run is left, so the checkout is free for the next.
    start "$work/again.log"
    wait_until 30 grep -qs ctest-started "$work/again.log" || fail "after $way, the next run did not start: $(cat "$work/again.log")"
    kill -KILL "$run"
    wait "$run" 2>/dev/null || true
    all_gone 10 || { fail "the next run's steps outlived it"; kill -KILL $(run_marked) 2>/dev/null || true; }
done
# Its last step, the newcomer's loop, decides its status as every step does.
printf '#!/bin/sh\necho ctest-passed\n' >"$stand_ins/ctest"
printf 'echo newcomer-loop-ran; exit 3\n' >"$co/tools/newcomer-loop.sh"
loop_status=0
timeout 60 env PATH="$stand_ins:$PATH" bash "$co/tools/test.sh" >"$work/loop.log" 2>&1 </dev/null || loop_status=$?
grep -q newcomer-loop-ran "$work/loop.log" || fail "test.sh never ran the newcomer's loop: $(cat "$work/loop.log")"
[ $loop_status -ne 0 ] || fail "the newcomer's loop failed, and test.sh ended with status 0"
[ $status -ne 0 ] ||
    echo "TERM, HUP and kill -9 end ctest and its case; a second run is refused, the next is not; a failed loop fails it"
exit $status
