#!/usr/bin/env bash
# tools/test.sh as its users misuse it, in a checkout whose path holds a
# space, with stand-ins for cmake, ctest and tools/setup.sh: TERM or HUP
# to it ends ctest and the case ctest started, not the script alone; a
# second run of the same checkout meanwhile is refused, saying why.
#   test_command.sh TOOLS-TEST-SH
set -euo pipefail
script=$1
work=$(mktemp -d)
co="$work/my src"
pids=()
cleanup() {
    local p
    # Every process of each run's session, whatever group its steps made.
    for p in "${pids[@]}"; do pkill -KILL -s "$p" 2>/dev/null || true; done
    [ ! -f "$work/case.pid" ] || kill -KILL "$(cat "$work/case.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$co/tools" "$co/build/win32" "$co/build/msvc-check" "$work/bin"
cp "$script" "$co/tools/test.sh"
printf '#!/bin/sh\nexit 0\n' >"$co/tools/setup.sh"
touch "$co/build/win32/Pigmento.exe" "$co/build/msvc-check/Pigmento.exe"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
# ctest starts a case that runs until it is stopped, as a soak does.
cat >"$work/bin/ctest" <<STANDIN
#!/bin/sh
sleep 600 &
echo \$! >"$work/case.pid"
echo "ctest-started \$\$"
wait
STANDIN
chmod +x "$work/bin/cmake" "$work/bin/ctest"
status=0
fail() { echo "FAILED: $*"; status=1; }

# Waits until FILE holds TEXT, for at most SECONDS.
await() {   # await FILE TEXT SECONDS
    local deadline=$((SECONDS + $3))
    until grep -qs "$2" "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
gone() {   # gone PID SECONDS: whether it has ended within that time
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null && ! grep -qs '^State:.*Z' "/proc/$1/status"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

for sig in TERM HUP; do
    rm -f "$work/case.pid"
    log=$work/run-$sig.log
    setsid env PATH="$work/bin:$PATH" bash "$co/tools/test.sh" >"$log" 2>&1 </dev/null &
    run=$!
    pids+=("$run")
    if ! await "$log" ctest-started 30 || ! await "$work/case.pid" . 5; then
        cat "$log"
        fail "test.sh never reached ctest"
        continue
    fi
    ctest_pid=$(sed -n 's/^ctest-started //p' "$log")
    case_pid=$(cat "$work/case.pid")
    if [ $sig = TERM ]; then
        # Meanwhile a second run of the same checkout is refused.
        setsid env PATH="$work/bin:$PATH" bash "$co/tools/test.sh" >"$work/second.log" 2>&1 </dev/null &
        second=$!
        pids+=("$second")
        second_status=0
        if gone "$second" 20; then wait "$second" || second_status=$?; fi
        [ $second_status -ne 0 ] || fail "a second run of the checkout was not refused"
        grep -q "Another tools/test.sh is using $co/build" "$work/second.log" ||
            fail "the second run did not say why: $(cat "$work/second.log")"
    fi
    kill -$sig "$run"
    gone "$run" 25 || fail "test.sh still runs 25 s after $sig"
    gone "$ctest_pid" 5 || fail "ctest still runs after $sig to test.sh"
    gone "$case_pid" 5 || fail "the case ctest started still runs after $sig to test.sh"
done
[ $status -ne 0 ] || echo "TERM and HUP end ctest and its case; a second run is refused"
exit $status
