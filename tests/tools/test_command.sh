#!/usr/bin/env bash
# tools/test.sh as its users run and misuse it, in a checkout whose path
# holds a space, with stand-ins for cmake, ctest and tools/setup.sh, as
# the user running the tests and, when that is root,
# again as the user nobody:
#   - TERM, HUP or kill -9 to it, or kill -9 to the script inside its box,
#     ends ctest and the case ctest started within 10 s;
#   - a second run of the same checkout waits meanwhile, saying why, and
#     one started right after the first was killed outright runs;
#   - started with nohup in the background, through a link from another
#     folder, by a shell that then ends, or with setsid, it runs to its end;
#   - its last step, ctest, decides its status;
#   - a build that fills the disk is named for the folder that filled;
#   - with -j N, or CMAKE_BUILD_PARALLEL_LEVEL=N, every build and ctest it
#     starts takes N jobs.
# The first thing that goes wrong ends the test: what follows would only
# wait out deadlines. Run in a box of its own (tools/box.sh), where
# a scan of /proc meets only this test's processes; each run is told by a
# mark in its environment.
#   test_command.sh TOOLS-TEST-SH
set -euo pipefail
script=$1
work=$(mktemp -d)
chmod 755 "$work"
mark=pigmento-test-command-$$-$RANDOM
trap 'kill -KILL $(run_marked) 2>/dev/null || true; rm -rf "$work"' EXIT

. "$(dirname "$0")/../marked.sh"
. "$(dirname "$0")/../../tools/wait-until.sh"
run_marked() { marked "PIGMENTO_TEST_COMMAND=$mark"; }
all_gone() { none_marked "PIGMENTO_TEST_COMMAND=$mark"; }
# Says what went wrong, stops whatever of the run is left, and ends the test.
fail() {
    echo "FAILED, as $who: $*"
    kill -KILL $(run_marked) 2>/dev/null || true
    exit 1
}

# A checkout of the user's: the script and its stand-ins.
checkout() {   # checkout DIR
    local co=$1 bin=$1/stand-ins
    mkdir -p "$co/tools" "$co/build/win32" "$co/build/msvc-check" "$bin"
    cp "$script" "$co/tools/test.sh"
    cp "$(dirname "$script")/full-disk.sh" "$(dirname "$script")/jobs.sh" "$(dirname "$script")/box.sh" "$co/tools/"
    # A link to it from a folder of the user's.
    mkdir -p "$co links"
    ln -s "$co/tools/test.sh" "$co links/test.sh"
    printf '#!/bin/sh\nexit 0\n' >"$co/tools/setup.sh"
    touch "$co/build/win32/Pigmento.exe" "$co/build/msvc-check/Pigmento.exe"
    # cmake fills build/ when the stand-ins hold the file fill. cmake and
    # ctest note their arguments and job counts.
    cat >"$bin/cmake" <<'EOF'
#!/bin/sh
echo "cmake $* | ${CMAKE_BUILD_PARALLEL_LEVEL:-} ${CTEST_PARALLEL_LEVEL:-}" >>"$(dirname "$0")/calls"
# A build that runs out of room deletes what it was writing, as a
# compiler does: the disk has room again when the run ends.
[ ! -e "$(dirname "$0")/fill" ] || { head -c 16777216 /dev/zero >build/fill; rm -f build/fill; exit 1; }
EOF
    # ctest lists at once what it is asked to list; a run starts a case
    # that runs until it is stopped, as a soak does, or, in a checkout
    # holding the file ends, until the file go is there, and then ends
    # with PIGMENTO_CTEST_STATUS.
    cat >"$bin/ctest" <<'EOF'
#!/bin/sh
case " $* " in *" --show-only"*) echo '{"kind": "ctestInfo", "tests": []}'; exit 0 ;; esac
echo "ctest $* | ${CMAKE_BUILD_PARALLEL_LEVEL:-} ${CTEST_PARALLEL_LEVEL:-}" >>"$(dirname "$0")/calls"
echo ctest-started
dir=$(dirname "$0")
if [ -e "$dir/ends" ]; then
    while [ ! -e "$dir/go" ]; do sleep 0.1; done
    echo ctest-ended
    exit "${PIGMENTO_CTEST_STATUS:-0}"
fi
sleep 600 &
wait
EOF
    chmod +x "$bin/cmake" "$bin/ctest"
}

# Starts a run of checkout CO; RUN is its pid.
start() {   # start CO LOG [nohup]
    local co=$1 log=$2
    if [ "${3:-}" = nohup ]; then
        # The shell that starts it ends once the run is well under way, as
        # a terminal's does when it is closed.
        timeout 30 "${as[@]}" env PATH="$co/stand-ins:$PATH" PIGMENTO_TEST_COMMAND="$mark" \
            bash -c 'nohup bash "$0" >"$1" 2>&1 </dev/null &
                     until grep -qs ctest-started "$1"; do sleep 0.05; done' "$co links/test.sh" "$log" ||
            fail "the run started with nohup never reached ctest: $(cat "$log")"
        run=
        return
    fi
    setsid "${as[@]}" env PATH="$co/stand-ins:$PATH" PIGMENTO_TEST_COMMAND="$mark" \
        bash "$co/tools/test.sh" >"$log" 2>&1 </dev/null &
    run=$!
}
reached_ctest() {   # reached_ctest LOG
    wait_until 30 grep -qs ctest-started "$1" || fail "test.sh never reached ctest: $(cat "$1")"
}
# The script itself, inside its box: the marked bash that runs it there.
inner_script() {
    local p
    for p in $(run_marked); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = bash ] &&
            grep -qsaF -- '--in-its-box' "/proc/$p/cmdline" && { echo "$p"; return 0; }
    done
    return 1
}

# Every way, in checkout CO, as the user the command prefix AS makes.
ways() {   # ways CO
    local co=$1 way log target first second last_status
    for way in TERM HUP KILL KILL-inside; do
        log=$co/run-$way.log
        start "$co" "$log"
        reached_ctest "$log"
        if [ $way = TERM ]; then
            # Meanwhile a second run of the same checkout waits, saying so.
            first=$run
            start "$co" "$co/second.log"
            second=$run run=$first
            wait_until 20 grep -qs "Another tools/test.sh is using $co/build: waiting for it to end" "$co/second.log" ||
                fail "a second run of the checkout did not say that it waits: $(cat "$co/second.log")"
            ! grep -qs ctest-started "$co/second.log" || fail "a second run of the checkout ran beside the first"
            kill -KILL "$second"
            wait "$second" 2>/dev/null || true
        fi
        case $way in
            KILL-inside) target=$(inner_script) || fail "no script inside the box"; kill -KILL "$target" ;;
            *) kill -"$way" "$run" ;;
        esac
        wait_until 10 all_gone || fail "after $way to test.sh, its steps still run 10 s on: $(run_marked | tr '\n' ' ')"
        wait "$run" 2>/dev/null || true
        # Nothing of the run is left, so the checkout is free for the next.
        start "$co" "$co/again.log"
        reached_ctest "$co/again.log"
        kill -KILL "$run"
        wait "$run" 2>/dev/null || true
        wait_until 10 all_gone || fail "after $way, the next run's steps outlived it"
    done
    # In the background, from a shell that ends, through a link from
    # another folder: it goes on, to its end, in the checkout.
    touch "$co/stand-ins/ends"
    rm -f "$co/stand-ins/go"
    log=$co/nohup.log
    start "$co" "$log" nohup
    touch "$co/stand-ins/go"
    wait_until 15 grep -qs ctest-ended "$log" ||
        fail "started with nohup by a shell that ended, test.sh did not run to its end: $(cat "$log")"
    wait_until 10 all_gone || fail "test.sh run with nohup did not end after its last step"
    [ ! -e "$(dirname "$co")/build" ] ||
        fail "run through a link, test.sh wrote beside the link's folder: $(dirname "$co")/build"
    # Its last step, ctest, decides its status; started with setsid, it
    # runs to that end.
    last_status=0
    timeout 60 setsid -w "${as[@]}" env PATH="$co/stand-ins:$PATH" PIGMENTO_CTEST_STATUS=8 bash "$co/tools/test.sh" \
        >"$co/last.log" 2>&1 </dev/null || last_status=$?
    grep -q ctest-ended "$co/last.log" || fail "test.sh never ran ctest to its end: $(cat "$co/last.log")"
    [ $last_status -eq 8 ] || fail "ctest ended with 8, and test.sh with $last_status: $(cat "$co/last.log")"
    rm -f "$co/stand-ins/ends" "$co/stand-ins/go"
}

# With -j N, and with CMAKE_BUILD_PARALLEL_LEVEL=N alone, every build and
# ctest it starts takes N jobs.
job_counts() {   # job_counts CO
    local co=$1 calls=$1/stand-ins/calls n line way
    touch "$co/stand-ins/ends" "$co/stand-ins/go"
    for way in "-j 4" "-j4" "CMAKE_BUILD_PARALLEL_LEVEL=4"; do
        rm -f "$calls"
        case $way in
            -j*) timeout 60 env PATH="$co/stand-ins:$PATH" bash "$co/tools/test.sh" $way ;;
            *) timeout 60 env PATH="$co/stand-ins:$PATH" "$way" bash "$co/tools/test.sh" ;;
        esac >"$co/jobs.log" 2>&1 </dev/null || fail "test.sh $way failed: $(cat "$co/jobs.log")"
        n=0
        while IFS= read -r line; do
            case $line in
                "cmake --build "* | "ctest "*) [[ $line == *" -j 4 "*"| 4 4" ]] ;;
                *) [[ $line == *"| 4 4" ]] ;;
            esac || fail "with $way, a step took another count: $line"
            n=$((n + 1))
        done <"$calls"
        [ $n -ge 3 ] && grep -q '^ctest ' "$calls" || fail "with $way, test.sh made only these calls: $(cat "$calls")"
    done
    rm -f "$co/stand-ins/ends" "$co/stand-ins/go"
}

# A build that fills the disk is named for the folder that filled, though
# it freed its room: here a build/ of 8 MiB.
full_disk() {   # full_disk CO
    local co=$1 said
    touch "$co/stand-ins/fill"
    said=$(bash "$co/tools/box.sh" --bind "$work" "$work" --size 8388608 --tmpfs "$co/build" -- \
               env PATH="$co/stand-ins:$PATH" bash "$co/tools/test.sh" 2>&1 </dev/null) &&
        fail "test.sh passed, though its build filled the disk"
    rm -f "$co/stand-ins/fill"
    grep -qF "tools/test.sh: no space left on device in $co/build" <<<"$said" ||
        fail "on a full disk test.sh said \"$said\", want \"no space left on device in $co/build\""
}

as=() who=$(id -un)
checkout "$work/my src"
ways "$work/my src"
full_disk "$work/my src"
job_counts "$work/my src"
if [ "$(id -u)" -eq 0 ]; then
    who=nobody
    checkout "$work/nobody src"
    chown -R 65534:65534 "$work/nobody src" "$work/nobody src links"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work/nobody src")
    ways "$work/nobody src"
    echo "as root and as nobody:"
fi
echo "TERM, HUP and kill -9 end ctest and its case; a second run waits, the next one after runs;" \
     "nohup in the background runs to the end; a failed ctest fails it; a full disk is named;" \
     "-j 4 reaches every build and ctest"
