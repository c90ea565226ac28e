#!/bin/sh
# check.sh WHAT: one test of app/value's settings (or the build's check).
set -u
has() { grep -qx "$1" app/value; }
case $1 in
    A) has a=ok ;;
    A.says) if has a=ok; then printf 'a is ok\nand nothing else\n'; else echo "a is not ok"; fi ;;
    B) has b=ok ;;
    W) has w=ok ;;
    Base)
        [ "$(id -u)" -eq 0 ] || { echo "needs root, as it says"; exit 77; }
        has base=ok ;;
    build) has build=ok || { echo "app/value: build is not ok" >&2; exit 1; } ;;
    Slow) has slow=no || sleep 30 ;;
    Hang) has hang=no || sleep 600 ;;
    Skip) has skip=no || { echo "needs a device this machine lacks"; exit 77; } ;;
    Flaky)
        # With the setting on: fails its first run, passes its second.
        count=build/host/flaky-runs
        if has flaky=no; then rm -f "$count"; exit 0; fi
        n=$(($(cat "$count" 2>/dev/null || echo 0) + 1))
        echo "$n" >"$count"
        [ "$n" -ge 2 ] ;;
    Worker)
        # With the setting on: ends the fault's replay, whose ctest runs it.
        has worker=no || {
            p=$PPID
            while [ "$p" -gt 1 ]; do
                if grep -qaF replay-fault.sh "/proc/$p/cmdline"; then kill -9 "$p"; break; fi
                p=$(cut -d ' ' -f 4 "/proc/$p/stat")
            done
        } ;;
    *) echo "check.sh: no check $1" >&2; exit 2 ;;
esac
