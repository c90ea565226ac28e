#!/usr/bin/env bash
# bad_arguments.sh CHECKOUT: each script given a mistake stops before any
# work, with status 2, a message naming the mistake, a usage line, and
# nothing on its standard output.
set -uo pipefail
cd "$1"
fail=0
while IFS='|' read -r command says; do
    [ -n "$command" ] || continue
    read -ra words <<<"$command"
    out=$(timeout 20 bash "${words[@]}" 2>"${TMPDIR:-/tmp}/bad-arguments.$$")
    status=$?
    err=$(cat "${TMPDIR:-/tmp}/bad-arguments.$$")
    rm -f "${TMPDIR:-/tmp}/bad-arguments.$$"
    problem=
    [ $status -eq 2 ] || problem="ended with $status, not 2"
    [[ $err == *"$says"* ]] || problem+="${problem:+; }no \"$says\""
    [[ $err == *"usage: "* ]] || problem+="${problem:+; }no usage line"
    [ -z "$out" ] || problem+="${problem:+; }it went on: $out"
    if [ -n "$problem" ]; then
        printf '%s: %s\n%s\n' "$command" "$problem" "$err"
        fail=1
    fi
done <<'TABLE'
tools/test.sh --bogus|--bogus: it takes no arguments but -j N
tools/run.sh /nonexistent.exe|/nonexistent.exe: it takes no arguments
tools/replay-faults.sh --needs wine9|--needs wine9: the one need a fault can name is wine10
tools/replay-faults.sh replay-leaves-a-fault|no fault named replay-leaves-a-fault in tests/faults/catalogue; the nearest: replay-leaves-a-fault-in
tools/replay-fault.sh replay-leaves-a-fault-in|no scratch copy lent
.ci/run --bogus|--bogus: it takes no arguments
tools/replay-faults.sh -j x|x jobs: want a whole number
tools/test.sh -j 0|0 jobs: want a whole number
tools/test.sh -j|-j needs a number
tools/bench.sh --runs -1|--runs -1: want a whole number
tools/bench.sh --seconds x|--seconds x: want a whole number
tools/bench.sh --windows|--windows needs a value
tools/bench.sh --bogus 1|no option --bogus
tools/bench.sh --bogus|no option --bogus
tools/screenshot.sh /proc/nope.png|/proc/nope.png: cannot write a picture there
tests/e2e/run.sh|want the probe's exe, the driver's exe and a case; given 0 arguments
tests/e2e/run.sh /nonexistent.exe /nonexistent-driver.exe monitors-folow|the driver has no case monitors-folow. The nearest names it has: monitors-follow
tools/test-debian.sh --bogus|no option --bogus
tools/test-debian.sh --suite|--suite needs a suite name
tools/test-debian.sh --suite nonesuch|--suite nonesuch: want bookworm (Debian 12), trixie (13), forky (14) or sid (unstable)
tools/bench.sh --seconds 99999999999999999999|want a whole number, 1 to 999999
tools/screenshot.sh --help|--help: no options
tools/newcomer-loop.sh --help|--help: it takes no arguments
tools/wine-version.sh --minor|no option --minor
tools/wine-version.sh --major 10|10: one option at most
tests/e2e/run.sh --layout abc a.exe b.exe start|unknown screen layout "abc"
tests/e2e/run.sh --layout|--layout needs a layout
tools/wine-session.sh|want a layout
tools/wine-session.sh 1000 -- true|unknown screen layout "1000"
tools/wine-session.sh 96|want -- COMMAND
tools/wine-session.sh 96 --bind /nonexistent -- true|--bind /nonexistent: no such file or folder
tools/wine-session.sh 96 --exe a.exe -- true|--exe needs a file and gui or console
tools/wine-session.sh 96 --in-box 96 -- true|--in-box: want --bind PATH
tools/wine-session.sh --in-box 96 -- true|--in-box is how the box starts its first program
TABLE
# Started with sh, not bash, the user scripts say so rather than fail on
# a line of bash.
for script in tools/test.sh tools/run.sh; do
    err=$(sh "$script" 2>&1 >/dev/null)
    status=$?
    if [ $status -ne 2 ] || [[ $err != *"run it with bash"* ]]; then
        printf 'sh %s: ended with %s\n%s\n' "$script" "$status" "$err"
        fail=1
    fi
done
# A checkout whose path the build cannot carry is refused at the first
# step of every script, the set-up, and by cmake.
odd=$(mktemp -d)
for name in "it's" 'cost$5'; do
    mkdir -p "$odd/$name/tools"
    cp tools/setup.sh "$odd/$name/tools/"
    printf 'cmake_minimum_required(VERSION 3.22)\nproject(P NONE)\n' >"$odd/$name/CMakeLists.txt"
    sed -n '/^# Make and windres/,/^endif()/p' CMakeLists.txt >>"$odd/$name/CMakeLists.txt"
    err=$(bash "$odd/$name/tools/setup.sh" 2>&1 >/dev/null)
    status=$?
    if [ $status -ne 2 ] || [[ $err != *"which the build cannot carry"* ]]; then
        printf 'setup.sh under %s: ended with %s\n%s\n' "$name" "$status" "$err"
        fail=1
    fi
    err=$(cmake -S "$odd/$name" -B "$odd/$name/build" 2>&1)
    if [ $? -eq 0 ] || [[ $err != *"holds one of"* ]]; then
        printf 'cmake under %s went on\n%s\n' "$name" "$err"
        fail=1
    fi
done
rm -rf "$odd"
exit $fail
