#!/usr/bin/env bash
# What a Wine session (tools/wine-session.sh) promises, each seen from the host:
#   killed-ctest-leaves-nothing  kill -9 of a ctest in the middle of a case:
#                                within 10 s no process of the run is left,
#                                and nothing of Wine's or X's is new in /tmp
#                                or /dev/shm, and no empty picture in build/
#   two-ctests-at-once           two ctest runs of the same cases in one
#                                checkout at once both pass
#   x-servers-side-by-side       sixteen boxes' X servers at once all start,
#                                and what one box writes where an X server
#                                keeps its compiled keymaps stays in the box
#   prefix-writes-vanish         a session's writes to its prefix are gone
#                                when it ends: the next session and the disk
#                                see the prefix as it was made
#   stray-process-ends           a Pigmento.exe that a session leaves running
#                                ends with the box, and so does all the rest
#   wineserver-off-path          a session whose PATH has no wineserver, as in
#                                Debian unstable, still finds it
#   x-log-in-the-box             the two-monitor X server writes its log
#                                inside the box, and nothing new reaches the
#                                host's /var/log or the user's home
#   picture-into-tmp             tools/screenshot.sh asked for a picture in
#                                the host's /tmp puts it there, and the box
#                                keeps a /tmp of its own all the same
# The processes of a run are told by a mark in their environment, which
# every process the box starts inherits. Run in a box of its own
# (tools/box.sh): its /tmp, /dev/shm and processes are this test's
# alone, so what it finds there is what its own run left.
#   box_promises.sh PROMISE PIGMENTO.EXE DRIVER.EXE
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tools/wait-until.sh"
. "$ROOT/tools/deadlines.sh"
promise=$1 exe=$2 driver=$3
work=$(mktemp -d)
mark=pigmento-box-test-$$-$RANDOM

. "$ROOT/tests/marked.sh"
run_marked() { marked "PIGMENTO_BOX_TEST=$mark"; }
# What a Wine session or an X server would leave in /tmp and /dev/shm. An
# entry may go while it is read (a session ending): that is no error.
leftovers() {
    local d
    find /tmp -maxdepth 1 -ignore_readdir_race \( -name '.wine-*' -o -name 'wine-*' -o -name '.X*-lock' \) -print
    for d in /tmp/.X11-unix /dev/shm /tmp/.wine-* /tmp/wine-*; do
        [ ! -d "$d" ] || find "$d" -mindepth 1 -maxdepth 1 -ignore_readdir_race -print
    done
}
# A test that fails still leaves nothing of its own behind.
trap 'kill -KILL $(run_marked) 2>/dev/null || true; rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }
# Judges what the run left: none of its processes within 10 s, nothing new.
left_nothing() {   # left_nothing WHAT
    local p
    if ! wait_until 10 none_marked "PIGMENTO_BOX_TEST=$mark"; then
        fail "processes of $1 still run 10 s after it ended:"
        for p in $(run_marked); do echo "  $p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)"; done
    fi
    local new
    new=$(comm -13 "$work/before" <(leftovers | sort))
    [ -z "$new" ] || fail "$1 left in /tmp or /dev/shm: $new"
}
leftovers | sort >"$work/before"

# A ctest of its own, of the given cases at 96 DPI, in FOLDER.
ctest_tree() {   # ctest_tree FOLDER CASE...
    local c
    mkdir -p "$1"
    for c in "${@:2}"; do
        echo "add_test($c bash [[$ROOT/tests/e2e/run.sh]] [[$exe]] [[$driver]] $c)"
    done >"$1/CTestTestfile.cmake"
}
# A session at 96 DPI, as the scripts start one, carrying the mark.
session() {   # session [--bind PATH]... -- COMMAND...
    PIGMENTO_BOX_TEST=$mark bash "$ROOT/tools/wine-session.sh" 96 "$@"
}

case $promise in
    killed-ctest-leaves-nothing)
        ctest_tree "$work/tree" soak
        empty_pictures() { find "$ROOT/build/e2e-failures" -empty -print 2>/dev/null | sort || true; }
        empty_pictures >"$work/empty-before"
        env PIGMENTO_BOX_TEST="$mark" ctest --test-dir "$work/tree" >"$work/ctest.log" 2>&1 &
        ctest_pid=$!
        # Killed once the soak's probe is up: in the middle of the case. The
        # probe is the Windows process, whose command line Wine begins with
        # its Windows path; run.sh's own arguments name the exe too, and a
        # kill then would come before the box is there.
        probe_up() {
            local p
            for p in $(run_marked); do
                local first=
                IFS= read -r -d '' first <"/proc/$p/cmdline" 2>/dev/null || true
                grep -qi '^[a-z]:\\.*\\pigmento\.exe *$' <<<"$first" && return 0
            done
            return 1
        }
        # A ctest that has ended has nothing left to start: it failed the
        # case before its probe came up, and waiting on would only wait.
        ctest_ended() {   # gone, or a zombie this shell has not waited for
            local state
            state=$(cut -d ' ' -f 3 "/proc/$ctest_pid/stat" 2>/dev/null) || return 0
            [ "$state" = Z ]
        }
        up_or_ended() { probe_up || ctest_ended; }
        if ! wait_until 90 up_or_ended || ! probe_up; then
            cat "$work/ctest.log"
            fail "the soak's Pigmento.exe did not start (within 90 s, or before its ctest ended)"
        fi
        kill -KILL "$ctest_pid"
        wait "$ctest_pid" 2>/dev/null || true
        left_nothing "a ctest killed outright"
        # Nor a picture of a failure that never came, in the checkout.
        empty=$(comm -13 "$work/empty-before" <(empty_pictures))
        [ -z "$empty" ] || fail "a ctest killed outright left empty pictures: $empty" ;;
    two-ctests-at-once)
        ctest_tree "$work/one" start follow pause-resume
        ctest_tree "$work/two" start follow pause-resume
        for run in one two; do
            env PIGMENTO_BOX_TEST="$mark" ctest --test-dir "$work/$run" -j 3 --output-on-failure \
                --output-junit "$work/$run.xml" >"$work/$run.log" 2>&1 &
            declare "$run=$!"
        done
        for run in one two; do
            s=0
            wait "${!run}" || s=$?
            # All three passed, as ctest's report has it.
            if [ $s -ne 0 ] || [ "$(xmllint --xpath 'count(/testsuite/testcase[@status="run"])' "$work/$run.xml" 2>/dev/null)" != 3 ]; then
                cat "$work/$run.log"
                fail "ctest run $run of two at once did not pass (status $s)"
            fi
        done
        left_nothing "two ctest runs" ;;
    x-servers-side-by-side)
        pids=()
        for i in $(seq 16); do
            session -- true >"$work/x$i.log" 2>&1 &
            pids+=($!)
        done
        failed=0
        for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
        if [ $failed -ne 0 ]; then
            cat "$work"/x*.log | sort | uniq -c | sort -rn | awk 'NR <= 8'
            fail "$failed of 16 X servers side by side did not start"
        fi
        # As root an X server compiles its keymap into /var/lib/xkb, under
        # a name that is the same in every box, which is why each box has
        # its own; another user's goes to the box's /tmp.
        if [ -w /var/lib/xkb ]; then
            session -- sh -c 'echo box >/var/lib/xkb/pigmento-box-test' || fail "a box could not write its keymap folder"
            if [ -e /var/lib/xkb/pigmento-box-test ]; then
                rm -f /var/lib/xkb/pigmento-box-test
                fail "what a box wrote to /var/lib/xkb reached the host's"
            fi
        else
            echo "/var/lib/xkb is not this user's to write: the X servers keep their keymaps in each box's /tmp"
        fi
        left_nothing "sixteen sessions" ;;
    x-log-in-the-box)
        # Xorg writes its log to /var/log as root, else under XDG_DATA_HOME
        # or the home's .local/share: the box keeps whichever it takes.
        outside() { find /var/log "$HOME/.local/share/xorg" -maxdepth 1 -name 'Xorg*' -printf '%p %T@ %s\n' 2>/dev/null | sort || true; }
        outside >"$work/log-before"
        PIGMENTO_BOX_TEST=$mark bash "$ROOT/tools/wine-session.sh" dual -- \
            sh -c 'for f in /var/log/Xorg.* /tmp/xorg/Xorg.*; do [ ! -e "$f" ] || exit 0; done; exit 1' ||
            fail "a two-monitor session wrote no X server log in its box"
        new=$(outside | comm -13 "$work/log-before" -)
        [ -z "$new" ] || fail "the X server's log reached the host: $new"
        left_nothing "a two-monitor session" ;;
    prefix-writes-vanish)
        prefix=$ROOT/build/wine-layouts/96
        snapshot() { (cd "$prefix" && find . -printf '%p %y %s %T@\n' | LC_ALL=C sort && sha256sum ./*.reg); }
        session --prepare
        snapshot >"$work/made"
        session -- sh -c 'wine reg add "HKCU\Software\Pigmento box test" /v Written /d yes /f >/dev/null 2>&1 &&
                       echo written >"$WINEPREFIX/drive_c/box-test.txt" &&
                       wine reg query "HKCU\Software\Pigmento box test" /v Written >/dev/null 2>&1 &&
                       timeout 30 wineserver -w' || fail "the first session could not write to its prefix"
        snapshot | diff "$work/made" - || fail "the session's writes reached the prefix on disk, $prefix"
        # The next session: the prefix as made, and a query that works.
        session -- sh -c '[ ! -e "$WINEPREFIX/drive_c/box-test.txt" ] || { echo "drive_c/box-test.txt is there"; exit 1; }
                       ! wine reg query "HKCU\Software\Pigmento box test" >/dev/null 2>&1 || { echo "the key is there"; exit 1; }
                       wine reg query "HKCU\Control Panel\Desktop" /v LogPixels >/dev/null 2>&1 ||
                           { echo "cannot read the registry"; exit 1; }' ||
            fail "the next session saw the first one's writes"
        left_nothing "two sessions" ;;
    stray-process-ends)
        # The session starts the probe, waits until it runs, and ends
        # without stopping it: the stray, Wine's server and the X server
        # must end with the box.
        # Given as long as a case is, unless it ends first: then what Wine
        # said is the reason. Looked for twice a second: each look is an X
        # client of its own that walks every window, and ten a second while
        # Wine started its desktop left explorer.exe without a display now
        # and then under load, and the probe with it (6 sessions in 840;
        # none in 700 that did not look, nor in 900 that looked twice a
        # second).
        session --exe "$exe" gui -- bash -c '. "$0/tools/wait-until.sh"
                         shown() { grep -q "\"Pigmento 2\"" <<<"$(xwininfo -root -tree 2>/dev/null)"; }
                         wine "$1" >/tmp/probe.log 2>&1 &
                         probe=$!
                         shown_or_ended() { sleep 0.5; shown || ! kill -0 "$probe" 2>/dev/null; }
                         wait_until "$2" shown_or_ended && shown && exit 0
                         if kill -0 "$probe" 2>/dev/null; then
                             echo "Pigmento.exe ran $2 s and showed no window"
                         else
                             status=0; wait "$probe" || status=$?
                             echo "Pigmento.exe ended with status $status before it showed"
                         fi
                         echo "what Wine said:"; cat /tmp/probe.log; exit 1' "$ROOT" "$exe" "$PIGMENTO_CASE_SECONDS" >"$work/stray.log" 2>&1 ||
            fail "the session's Pigmento.exe did not show: $(cat "$work/stray.log")"
        left_nothing "a session that left Pigmento.exe running" ;;
    wineserver-off-path)
        # As in Debian unstable, whose Wine has no wineserver on PATH: a
        # session still waits for its server by that name.
        mkdir -p "$work/bin"
        for f in /usr/bin/* /usr/sbin/*; do ln -s "$f" "$work/bin/" 2>/dev/null || true; done
        rm -f "$work/bin"/wineserver*
        (export PATH=$work/bin && ! command -v wineserver >/dev/null) || fail "wineserver is still on the PATH given"
        PATH=$work/bin session --bind "$work/bin" -- sh -c 'wine reg query "HKCU\Control Panel\Desktop" /v LogPixels >/dev/null 2>&1 &&
                                      timeout 30 wineserver -w' >"$work/off-path.log" 2>&1 ||
            fail "a session without wineserver on PATH: $(cat "$work/off-path.log")"
        left_nothing "a session without wineserver on PATH" ;;
    picture-into-tmp)
        picture=$(mktemp -u /tmp/pigmento-box-test.XXXXXX.png)
        env PIGMENTO_BOX_TEST="$mark" bash "$ROOT/tools/screenshot.sh" "$picture" >"$work/shot.log" 2>&1 ||
            { cat "$work/shot.log"; fail "tools/screenshot.sh $picture failed"; }
        [ -s "$picture" ] || fail "no picture at $picture"
        rm -f "$picture"
        left_nothing "a picture taken into /tmp" ;;
    *) echo "usage: box_promises.sh killed-ctest-leaves-nothing|two-ctests-at-once|x-servers-side-by-side|prefix-writes-vanish|stray-process-ends|wineserver-off-path|picture-into-tmp PIGMENTO.EXE DRIVER.EXE" >&2
       exit 2 ;;
esac
[ $status -ne 0 ] || echo "$promise: as promised"
exit $status
