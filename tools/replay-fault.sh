#!/usr/bin/env bash
# Replays one planted fault of tests/faults/catalogue: the ctest test
# fault.NAME of the faults preset runs it, in the box (tools/box.sh), in
# the scratch copy of the checkout that CTest lends it (its resource
# copies: build/faults/scratch copy ID/, a path with a space). It brings
# the copy up to date with the checkout and builds it, makes the fault,
# builds what it touches, runs the tests the fault names, undoes it and
# builds again; each named test must fail on every try with the fault in,
# and pass untouched. The checkout itself is never written.
#   tools/replay-fault.sh NAME
# Its last line is the verdict. Status 0: as the fault must be (caught, or
# a control that survived); 77: not to be replayed here (CTest's skip, with
# its reason); 1: anything else. What the builds and tests printed is in
# build/faults/logs/NAME.log.
# From the test's environment (tests/faults/faults.cmake): how many tries
# (PIGMENTO_FAULT_TRIES), whether it needs Wine 10
# (PIGMENTO_FAULT_NEEDS=wine10), and the jobs of its builds and
# ctest runs (CMAKE_BUILD_PARALLEL_LEVEL).
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
CATALOGUE=$ROOT/tests/faults/catalogue
WORK=$ROOT/build/faults
. "$ROOT/tools/jobs.sh"
usage() {   # usage MISTAKE
    echo "tools/replay-fault.sh: $1" >&2
    echo "usage: tools/replay-fault.sh NAME   (as the test fault.NAME of ctest --preset faults)" >&2
    exit 2
}
[ $# -eq 1 ] || usage "want the name of one fault"
name=$1
# The copy CTest lends, as "id:ID,slots:1".
copy=${CTEST_RESOURCE_GROUP_0_COPIES:-}
copy=${copy#id:} copy=${copy%%,*}
[[ $copy =~ ^[0-9]{1,3}$ ]] ||
    usage "no scratch copy lent: run it as ctest --preset faults -R '^fault\\.$name\$' (or tools/replay-faults.sh $name)"
# The copy is this replay's alone: the tests it runs are lent none.
unset CTEST_RESOURCE_GROUP_COUNT CTEST_RESOURCE_GROUP_0 CTEST_RESOURCE_GROUP_0_COPIES
tries=${PIGMENTO_FAULT_TRIES:-2}
[[ $tries =~ ^[1-9]$ ]] || usage "PIGMENTO_FAULT_TRIES=$tries: want 1 to 9"
jobs_from
cores=$JOBS

# The fault's record: its fields, with edits and later edits a line each.
EDITS= THENS= FAILS= EXPECT= STOPS= found=0
while IFS= read -r line || [ -n "$line" ]; do
    case $line in '#'* | '') continue ;; esac
    key=${line%%:*} value=${line#*:}
    value=${value#"${value%%[! ]*}"}
    if [ "$key" = fault ]; then
        [ $found -eq 0 ] || break
        [ "$value" != "$name" ] || found=1
        continue
    fi
    [ $found -eq 1 ] || continue
    case $key in
        edit) EDITS+=$value$'\n' ;;
        then) THENS+=$value$'\n' ;;
        fails) FAILS=$value ;;
        expect) EXPECT=$value ;;
        stops) STOPS=$value ;;
    esac
done <"$CATALOGUE"
[ $found -eq 1 ] || usage "no fault named $name in tests/faults/catalogue"
read -ra pats <<<"$FAILS"
mapfile -t files < <(printf '%s%s' "$EDITS" "$THENS" | awk 'NF { print $1 }' | sort -u)

say() { echo "$1"; exit "${2:-1}"; }
case ${PIGMENTO_FAULT_NEEDS:-} in
    '') ;;
    wine10)
        major=$(bash "$ROOT/tools/wine-version.sh" --major 2>/dev/null) || major=0
        [ "${major:-0}" -ge 10 ] ||
            say "skipped   $name: shown only under Wine 10 or later, and this is Wine ${major:-0} (.ci/run replays it in Debian 13)" 77 ;;
    *) usage "PIGMENTO_FAULT_NEEDS=$PIGMENTO_FAULT_NEEDS: want wine10 or nothing" ;;
esac

# A ctest name pattern (* for any run) as a regular expression for -R:
# anchored at its start only, since ctest keeps GoogleTest's comment
# ("  # GetParam() = ...") in the names of parameterised tests, and CMake's
# regular expressions allow too few groups to say "a space or the end" for
# each. Names are then matched whole, as globs, against what ran. Many
# patterns are one expression of alternatives.
pattern_regex() {   # pattern_regex PATTERN...
    local p out='' c i
    for p in "$@"; do
        out+="${out:+|}^"
        for ((i = 0; i < ${#p}; i++)); do
            c=${p:i:1}
            case $c in
                '*') out+='.*' ;;
                [.\[\]\(\)\{\}+?^\$\|\\]) out+="\\$c" ;;
                *) out+=$c ;;
            esac
        done
    done
    echo "$out"
}

dir="$WORK/scratch copy $copy"
log=$WORK/logs/$name.log
mkdir -p "$WORK/logs" "$WORK/bin"
: >"$log"
# A copy is one fault's at a time: CTest lends each to one test, and a
# second ctest of the same checkout waits for it here.
exec {lock}>"$dir.lock"
if ! flock -n "$lock"; then
    echo "Another fault replay is using $dir: waiting for it to end." >&2
    flock "$lock"
fi
# A debootstrap that fails, first on PATH: a fault in the Debian run must
# never make a real root.
if [ ! -x "$WORK/bin/debootstrap" ]; then
    stub=$(mktemp "$WORK/bin/.debootstrap.XXXXXX")
    printf '#!/bin/sh\necho "debootstrap: not during a fault replay" >&2\nexit 1\n' >"$stub"
    chmod +x "$stub"
    mv -f "$stub" "$WORK/bin/debootstrap"
fi
export PATH=$WORK/bin:$PATH

# Builds what an edit needs, as make has it out of date: the host tree
# (configured first if it is not), whose build brings the presets it names
# up to date first, a toolchain's edit included; or --targets, those
# targets of it alone.
build() {   # build [--targets TARGET...]
    [ -f "$dir/build/host/CTestTestfile.cmake" ] || (cd "$dir" && cmake --preset host) >>"$log" 2>&1 || return 1
    case ${1:-} in
        --targets) shift
            (cd "$dir" && cmake --build --preset host -j "$cores" --target "$@") >>"$log" 2>&1 ;;
        *) (cd "$dir" && cmake --build --preset host -j "$cores") >>"$log" 2>&1 ;;
    esac
}

# The copy as the checkout is now, whatever a replay that was stopped left
# in it, built: once for each state of its sources, which a replay that
# ended as it should leaves built (DIR.built). Which of its tests passed
# untouched is known for that state only (DIR.passed).
bash "$ROOT/tools/copy-work-tree.sh" --lend-wine-sdk "$ROOT" "$dir"
state_of() { (cd "$dir" && find . -path ./build -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum); }
state=$(state_of)
passed=$dir.passed
[ "$(head -n 1 "$passed" 2>/dev/null)" = "$state" ] || echo "$state" >"$passed"
if [ "$(cat "$dir.built" 2>/dev/null)" != "$state" ]; then
    echo "---- the copy, untouched" >>"$log"
    build || say "BASELINE  $name: the untouched copy does not build (see build/faults/logs/$name.log)"
fi
rm -f "$dir.built"

# Tests labelled root skip for any other user: a fault all of whose tests
# need root is not replayed then, and says so.
if [ "$(id -u)" -ne 0 ]; then
    ours=$(cd "$dir" && ctest --preset host -R "$(pattern_regex "${pats[@]}")" --show-only=json-v1 2>/dev/null |
           jq '[.tests[] | any(.properties[]?; .name == "LABELS" and (.value | index("root")))] | length > 0 and all')
    [ "$ours" != true ] ||
        say "skipped   $name: its tests need root (ctest label root), and this replay runs as $(id -un)" 77
fi

# The host tree's targets that run the tests matching the patterns, when
# each of those tests runs a program of that tree (as gtest's do), as
# CTest has their commands; else nothing. A fault of those tests that
# edits no CMake file builds these alone: a target's own dependencies
# (the exes, for the checks that read them) come with it.
targets_of() {   # targets_of PATTERN...
    (cd "$dir" && ctest --preset host -R "$(pattern_regex "$@")" --show-only=json-v1) 2>/dev/null |
        jq -r --arg tree "$dir/build/host/" \
            '[.tests[].command[0]] | if length > 0 and all(startswith($tree)) then map(split("/") | last) | unique | .[] else empty end' ||
        true
}

# What ctest recorded of each test of its last run (ctest -T Test: the
# Test.xml of its tag): a line each, "NAME<TAB>RESULT<TAB>WHY". RESULT is
# Passed, Failed, Timeout, Skipped or NotRun; WHY, for one that skipped,
# is what it said: the line after gtest's "file:line: Skipped", or else
# its last line.
results_of() {   # results_of TEST.XML
    local xml=$1 n k at name status code why
    n=$(xmllint --xpath 'count(//Testing/Test)' "$xml")
    for ((k = 1; k <= n; k++)); do
        at="(//Testing/Test)[$k]"
        name=$(xmllint --xpath "string($at/Name)" "$xml")
        name=${name%% *}
        status=$(xmllint --xpath "string($at/@Status)" "$xml")
        why=
        case $status in
            passed) status=Passed ;;
            failed)
                code=$(xmllint --xpath "string($at/Results/NamedMeasurement[@name='Exit Code']/Value)" "$xml")
                if [ "$code" = Timeout ]; then status=Timeout; else status=Failed; fi ;;
            *)
                case $(xmllint --xpath "string($at/Results/NamedMeasurement[@name='Completion Status']/Value)" "$xml") in
                    SKIP_*)
                        status=Skipped
                        why=$(xmllint --xpath "string($at/Results/Measurement/Value)" "$xml" |
                              awk '{ line[++n] = $0 }
                                   END {
                                       for (i = 1; i < n; i++) if (line[i] ~ /: Skipped$/) { print line[i + 1]; exit }
                                       for (i = n; i > 0; i--) if (line[i] != "" && line[i] !~ /^\[/) { print line[i]; exit }
                                   }') ;;
                    *) status=NotRun ;;
                esac ;;
        esac
        printf '%s\t%s\t%s\n' "$name" "$status" "$why"
    done
}

# Runs the tests matching the patterns with up to TRIES tries, which CTest
# repeats. A test that passes its first try is tried no more; one that
# fails it is tried again until it passes (--repeat until-pass), so that a
# test whose result differs between tries is told apart. Writes a line for
# each test that ran into OUT, "NAME<TAB>RESULT...", a result a try as far
# as they are known (TRIES of them for a test that failed them all), and
# what each skipped test said into OUT.why, as "NAME<TAB>REASON". Fails if
# the patterns match no test.
run_tests() {   # run_tests OUT TRIES PATTERN...
    local out=$1 tries=$2 regex again=()
    shift 2
    regex=$(pattern_regex "$@")
    ctest_run() {   # ctest_run FILE REGEX [REPEAT]
        local tag
        echo "---- ctest -R '$2' ${3:+--repeat $3}" >>"$log"
        rm -rf "$dir/build/host/Testing"
        # -T Test records each result in Test.xml, a timeout as one; it
        # takes the tree from --test-dir, not from the preset.
        (cd "$dir" && ctest --preset host --test-dir build/host -T Test -R "$2" ${3:+--repeat "$3"} -j "$cores") \
            >>"$log" 2>&1 || true
        tag=$(head -n 1 "$dir/build/host/Testing/TAG" 2>/dev/null) || return 1
        [ -s "$dir/build/host/Testing/$tag/Test.xml" ] &&
            [ "$(xmllint --xpath 'count(//Testing/Test)' "$dir/build/host/Testing/$tag/Test.xml" 2>/dev/null || echo 0)" != 0 ] &&
            results_of "$dir/build/host/Testing/$tag/Test.xml" >"$1"
    }
    ctest_run "$out.each" "$regex" || return 1
    mapfile -t again < <(awk -F'\t' '$2 == "Failed" { print $1 }' "$out.each")
    if [ "$tries" -gt 1 ] && [ ${#again[@]} -gt 0 ]; then
        ctest_run "$out.again" "$(pattern_regex "${again[@]}")" "until-pass:$((tries - 1))" || return 1
        # A failure again is a failure on every try; a pass, or a hang, a
        # result that differed.
        awk -F'\t' -v n="$tries" 'BEGIN { OFS = FS }
            FNR == NR { later[$1] = $2; next }
            $2 == "Failed" && ($1 in later) {
                r = "Failed"
                if (later[$1] == "Failed") for (i = 1; i < n; i++) r = r " Failed"
                else r = r " " later[$1]
                $2 = r
            }
            { print }' "$out.again" "$out.each" >"$out.all"
    else
        cp "$out.each" "$out.all"
    fi
    cut -f 1,2 "$out.all" | sort >"$out"
    awk -F'\t' '$2 == "Skipped" { print $1 "\t" $3 }' "$out.all" | sort -u >"$out.why"
}

# The verdict on the fault's tests, from run_tests' OUT: each pattern must
# match a test that failed on every try. Prints the verdict's kind and its
# words.
judge() {   # judge OUT PATTERN...
    local out=$1 p t results r tries=0 by=() none=() missing=() skipped=() flaky=() hung=()
    shift
    for p in "$@"; do
        local hit= seen=
        while IFS=$'\t' read -r t results; do
            # shellcheck disable=SC2053
            [[ $t == $p ]] || continue
            seen=1
            read -ra r <<<"$results"
            if [[ " $results " == *" Skipped "* ]]; then
                skipped+=("$t ($(awk -F'\t' -v t="$t" '$1 == t { print $2; exit }' "$out.why"))")
            elif [ "$(printf '%s\n' "${r[@]}" | sort -u | wc -l)" -gt 1 ]; then
                flaky+=("$t ($results)")
            elif [ "${r[0]}" = Failed ]; then
                hit=1 by+=("$t") tries=${#r[@]}
            elif [ "${r[0]}" != Passed ]; then
                hung+=("$t ($results)")
            fi
        done <"$out"
        if [ -z "$seen" ]; then none+=("$p"); elif [ -z "$hit" ]; then missing+=("$p"); fi
    done
    if [ ${#none[@]} -gt 0 ]; then
        echo "STALE     no test is named ${none[*]}"
    elif [ ${#skipped[@]} -gt 0 ]; then
        echo "SKIPPED   skipped, which is no catch: $(printf '%s; ' "${skipped[@]}" | sed 's/; $//')"
    elif [ ${#flaky[@]} -gt 0 ]; then
        echo "FLAKY     a result that differs between tries: ${flaky[*]}"
    elif [ ${#hung[@]} -gt 0 ]; then
        echo "HUNG      timed out, which is no catch: ${hung[*]}"
    elif [ ${#missing[@]} -gt 0 ]; then
        echo "SURVIVED  passed: ${missing[*]}"
    else
        echo "caught    by $(printf '%s\n' "${by[@]}" | awk '!seen[$0]++' | paste -sd , | sed 's/,/, /g') ($tries of $tries tries)"
    fi
}

# Its tests must pass untouched: a test that fails anyway would call every
# fault of it caught. Each runs so once for each state of the copy (what
# passed is remembered beside it), before any fault, so that what its
# fixtures make (a layout's prefix) is made by the untouched tree.
mapfile -t unproven < <( (cd "$dir" && ctest --preset host -R "$(pattern_regex "${pats[@]}")" --show-only=json-v1) 2>/dev/null |
    jq -r '.tests[].name | sub(" .*"; "")' | grep -vxF -f <(tail -n +2 "$passed") || true)
if [ ${#unproven[@]} -gt 0 ]; then
    echo "---- its tests, untouched" >>"$log"
    untouched=$WORK/untouched-$copy
    if run_tests "$untouched" 1 "${unproven[@]}"; then
        awk -F'\t' '$2 == "Passed" || $2 == "Skipped" { print $1 }' "$untouched" >>"$passed"
        bad=$(awk -F'\t' '$2 != "Passed" && $2 != "Skipped" { print $1 " (" $2 ")" }' "$untouched")
        rm -f "$untouched" "$untouched".*
        [ -z "$bad" ] || say "BASELINE  $name: its tests do not pass untouched: $(paste -sd , <<<"$bad" | sed 's/,/, /g')"
    fi
    rm -f "$untouched" "$untouched".*
fi

# ---- the fault ---------------------------------------------------------------------

# An edit of a CMake file builds the whole host tree, which configures
# again what it changed; any other builds the targets of the fault's
# tests, when the host tree has them.
built=()
if ! grep -qE '(^|/)CMakeLists.txt$|\.cmake$|^CMakePresets.json$' <<<"$(printf '%s\n' "${files[@]}")"; then
    mapfile -t targets < <(targets_of "${pats[@]}")
    [ ${#targets[@]} -eq 0 ] || built=(--targets "${targets[@]}")
fi
orig=$WORK/orig-$copy
rm -rf "$orig"
mkdir -p "$orig"
for f in "${files[@]}"; do
    mkdir -p "$(dirname "$orig/$f")"
    cp "$dir/$f" "$orig/$f"
done
verdict=
apply() {   # apply EDITS: fails if an edit changed nothing
    local line file expr
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        file=${line%% *} expr=${line#* }
        cp "$dir/$file" "$orig/edit.tmp"
        sed -i -e "$expr" "$dir/$file" >>"$log" 2>&1 || { verdict="STALE     $name: sed failed on $file"; return 1; }
        if cmp -s "$dir/$file" "$orig/edit.tmp"; then
            verdict="STALE     $name: the edit of $file changed nothing"
            return 1
        fi
    done <<<"$1"
}
echo "---- with the fault in" >>"$log"
if apply "$EDITS"; then
    if ! build ${built[@]+"${built[@]}"}; then
        if [ "$STOPS" = build ]; then
            verdict="caught    $name: by the build, on which tools/test.sh stops"
        else
            verdict="BROKE     $name: the build failed (see build/faults/logs/$name.log)"
        fi
    elif [ -n "$THENS" ] && { ! apply "$THENS" || ! build ${built[@]+"${built[@]}"}; }; then
        [ -n "$verdict" ] || verdict="BROKE     $name: the build after the later edit failed"
    fi
fi
failed=$orig/failed
if [ -z "$verdict" ]; then
    if ! run_tests "$failed" "$tries" "${pats[@]}"; then
        verdict="STALE     $name: no test is named $FAILS"
    else
        read -r kind words < <(judge "$failed" "${pats[@]}")
        verdict=$(printf '%-9s %s: %s' "$kind" "$name" "$words")
    fi
fi
# Undone with a new time, so that the build takes the file again.
echo "---- undone" >>"$log"
for f in "${files[@]}"; do cp "$orig/$f" "$dir/$f"; done
# What went wrong in undoing it is the verdict, whatever the fault's was.
if ! build ${built[@]+"${built[@]}"}; then
    verdict="BROKE     $name: the build failed once it was undone (with it in: ${verdict#*: })"
elif [ "$(state_of)" = "$state" ]; then
    echo "$state" >"$dir.built"
else
    verdict="BROKE     $name: its copy was left unlike the checkout once it was undone (with it in: ${verdict#*: })"
fi
rm -rf "$orig"
# A control, whose tests cannot see its edit, must survive: a replay that
# called it caught would be judging nothing.
if [ "$EXPECT" = survive ]; then
    case $verdict in
        SURVIVED*) verdict="survived  $name: as a control must" ;;
        caught*) verdict="WRONG     $name: a control, yet caught ${verdict#caught    $name: }" ;;
    esac
fi
case $verdict in
    caught* | survived*) say "$verdict" 0 ;;
    *) say "$verdict" 1 ;;
esac
