#!/usr/bin/env bash
# replay_verdicts.sh REPLAY CASE FILECHECK: runs the fault replay REPLAY
# (with the scripts and the CMake file of the fault tests beside it) on a
# copy of the fixture project beside this script, as the case of
# replay-fixture/verdicts says, and checks what it printed (with LLVM's
# FileCheck) and how it ended. The copy is no git work tree, as in a
# Debian root.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: replay_verdicts.sh REPLAY CASE FILECHECK" >&2; exit 2; }
replay=$1 case=$2 FILECHECK=$3
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/replay-fixture

# The case's block of the table.
replayed= before= status= lines=() nevers=() found=
while IFS= read -r line; do
    key=${line%%:*} value=${line#*:}
    value=${value#"${value%%[! ]*}"}
    case $key in
        case) [ -n "$found" ] && break; [ "$value" = "$case" ] && found=1 ;;
        replay) [ -z "$found" ] || replayed=$value ;;
        before) [ -z "$found" ] || before=$value ;;
        status) [ -z "$found" ] || status=$value ;;
        line) [ -z "$found" ] || lines+=("$value") ;;
        never) [ -z "$found" ] || nevers+=("$value") ;;
    esac
done < <(grep -v '^#' "$fixture/verdicts")
[ -n "$found" ] || { echo "replay-fixture/verdicts has no case $case" >&2; exit 2; }

fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
work=$tmp/fixture
cp -a "$fixture" "$work"
rm -f "$work/verdicts"
tools=$(dirname "$replay")
cp "$replay" "$work/tools/replay-faults.sh"
cp "$tools/replay-fault.sh" "$tools/box.sh" "$tools/copy-work-tree.sh" "$tools/jobs.sh" "$tools/nearest-names.sh" \
    "$tools/wine-version.sh" "$work/tools/"
cp "$tools/../tests/faults/faults.cmake" "$work/tests/faults/"
as=()
read -ra faults <<<"$replayed"
. "$here/../marked.sh"
. "$here/../../tools/wait-until.sh"
# Starts a replay of hang-fault, and once its test hangs sends it SIGNAL,
# as kill does, or INT to its process group, as Ctrl-C does.
stop_mid_fault() {   # stop_mid_fault SIGNAL
    local mark=PIGMENTO_REPLAY_STOP=$$-$RANDOM pid p
    (cd "$work" && exec setsid env "$mark" bash tools/replay-faults.sh -j 2 hang-fault) >"$tmp/stopped" 2>&1 &
    pid=$!
    hanging() { for p in $(marked "$mark"); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" != sleep ] || return 0; done; return 1; }
    wait_until 60 hanging || { cat "$tmp/stopped"; echo "the hanging fault's test never ran"; exit 1; }
    case $1 in INT) kill -INT -- "-$pid" ;; *) kill "-$1" "$pid" ;; esac
    if ! wait_until 10 none_marked "$mark"; then
        echo "FAILED: 10 s after $1 to the replay, its processes still run: $(marked "$mark" | tr '\n' ' ')"
        kill -KILL $(marked "$mark") 2>/dev/null
        exit 1
    fi
    wait "$pid" 2>/dev/null || true
}
run() { (cd "$work" && "${as[@]}" bash tools/replay-faults.sh -j 2 -V "${faults[@]}") >"$tmp/out" 2>&1; }
case $before in
    '') ;;
    b-fails-untouched) sed -i 's/^b=ok$/b=bad/' "$work/app/value" ;;
    copy-left-with-a-fault-in)
        # An earlier replay, stopped while a-fault was in its copy.
        run || { cat "$tmp/out"; echo "the first replay failed" >&2; exit 1; }
        for copy in "$work/build/faults/scratch copy "*/; do sed -i 's/^a=ok$/a=bad/' "$copy/app/value"; done ;;
    newest-commit-edits-*)
        # A history whose newest commit edits the file named (app/value,
        # which a fault under Wine edits, or docs/notes, which none does).
        git() { command git -C "$work" -c user.name=fixture -c user.email=fixture@invalid "$@"; }
        git init -q && git add -A && git commit -q -m one
        case $before in
            *-app-value) echo "note=1" >>"$work/app/value" ;;
            *-docs-notes) echo "a note" >>"$work/docs/notes" ;;
        esac
        git commit -q -a -m two
        unset -f git ;;
    stopped-by-*)
        # An earlier replay, stopped by a signal while a fault's test ran:
        # within 10 s nothing of it runs, and the next replay starts from a
        # copy as the checkout is.
        stop_mid_fault "${before#stopped-by-}" ;;
    as-another-user)
        if [ "$(id -u)" -eq 0 ]; then
            chown -R 65534:65534 "$work"
            as=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$tmp")
        fi ;;
    *) echo "replay_verdicts.sh: no step $before" >&2; exit 2 ;;
esac
got=0
run || got=$?
# A replay that ended leaves each copy it used as the fixture is.
for copy in "$work/build/faults/scratch copy "*/; do
    [ -d "$copy" ] || continue
    if ! cmp -s "$work/app/value" "$copy/app/value"; then
        echo "FAILED: once the replay ended, ${copy%/} kept a fault: $(diff "$work/app/value" "$copy/app/value" | tr '\n' ' ')"
        fail=1
    fi
done

[ "$got" = "$status" ] || { echo "ended with $got, not $status"; fail=1; }
# The lines it must hold, in any order, and those it must not, each whole,
# checked by FileCheck.
filecheck() {   # filecheck KIND PATTERN...
    local kind=$1 p
    shift
    for p in "$@"; do printf 'CHECK-%s: {{^([0-9]+: )?}}%s{{$}}\n' "$kind" "$p"; done >"$tmp/check"
    "$FILECHECK" --input-file "$tmp/out" "$tmp/check" || fail=1
}
[ ${#lines[@]} -eq 0 ] || filecheck DAG "${lines[@]}"
[ ${#nevers[@]} -eq 0 ] || filecheck NOT "${nevers[@]}"
# Each fault's verdict is printed once.
twice=$(grep -E '^(caught|survived|skipped|SURVIVED|HUNG|SKIPPED|FLAKY|STALE|BROKE|WRONG|BASELINE) ' "$tmp/out" |
        sort | uniq -d || true)
[ -z "$twice" ] || { echo "a verdict printed more than once: $twice"; fail=1; }
if [ $fail -ne 0 ]; then
    echo "---- the replay printed:"
    cat "$tmp/out"
    exit 1
fi
echo "as the case says: status $got, ${#lines[@]} lines"
