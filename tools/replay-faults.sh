#!/usr/bin/env bash
# Replays the planted faults of tests/faults/catalogue: each is made in a
# scratch copy of the checkout (build/faults/scratch copy N/, a path with
# a space), what it touches is built
# again, and the tests it names must fail on every try; then it is undone
# and built again. Untouched, the same tests must pass. The
# checkout itself is never written. Prints a line for each fault and fails
# unless every fault it ran was as it must be.
#
#   tools/replay-faults.sh [-j N] [--copies N] [--ci] [--changed-since REF] [--needs wine10] [--without-wine] [--list] [NAME...]
#
# NAME picks faults by name; --changed-since picks those whose edited
# files differ from REF (or are uncommitted); --needs wine10 picks those
# shown only under Wine 10; --without-wine those whose tests run no Wine.
# --ci is .ci/run's choice, which follows from the machine, never from the
# clock: with 6 jobs or more, every fault; with fewer, where the whole
# replay would not fit in CI's 90 minutes, every fault whose tests run no
# Wine, and those under Wine whose files the newest commit changed (a
# shallow clone is deepened by one commit, or, when it cannot be, the
# faults without Wine alone are replayed, and it says so).
# Each narrows the choice; --list prints it, a name a line. Faults run in
# scratch copies side by side (--copies; by default one for each 2 jobs,
# at most 8: a copy mostly waits on Wine), shared out by their weight.
# -j N is the jobs of all copies together, shared among them
# (tools/jobs.sh says where else N comes from).
# Needs what tools/test.sh installs (tools/setup.sh --msvc); a build is
# not needed, each copy makes its own.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CATALOGUE=$ROOT/tests/faults/catalogue
WORK=$ROOT/build/faults
. "$ROOT/tools/jobs.sh"
jobs= given_jobs=
changed_since= needs= without_wine=0 list=0 ci=0
picked=()
usage() {   # usage MISTAKE
    echo "tools/replay-faults.sh: $1" >&2
    echo "usage: tools/replay-faults.sh [-j N] [--copies N] [--ci] [--changed-since REF] [--needs wine10] [--without-wine] [--list] [NAME...]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
        --copies) [ $# -ge 2 ] || usage "--copies needs a number"
            [[ $2 =~ ^[1-9][0-9]{0,2}$ ]] || usage "--copies $2: want a whole number of copies, 1 to 999"
            jobs=$2; shift ;;
        -j) [ $# -ge 2 ] || usage "-j needs a number of jobs"
            given_jobs=$2; shift ;;
        -j*) given_jobs=${1#-j} ;;
        --changed-since) [ $# -ge 2 ] || usage "--changed-since needs a git revision"
            changed_since=$2; shift ;;
        --needs) [ "${2:-}" = wine10 ] || usage "--needs ${2:-}: the one need a fault can name is wine10"
            needs=$2; shift ;;
        --without-wine) without_wine=1 ;;
        --ci) ci=1 ;;
        --list) list=1 ;;
        -*) usage "no option $1" ;;
        *) picked+=("$1") ;;
    esac
    shift
done
jobs_from "$given_jobs" 2>/dev/null || usage "$(jobs_from "$given_jobs" 2>&1)"
cores=$JOBS
if [ -z "$jobs" ]; then
    jobs=$((cores / 2))
    (( jobs >= 1 )) || jobs=1
    (( jobs <= 8 )) || jobs=8
fi
# On a small machine, CI replays the faults under Wine of the newest
# commit's files only.
ci_small=0 ci_changed=
if [ $ci -eq 1 ] && [ "$cores" -lt 6 ]; then
    ci_small=1
    git -C "$ROOT" rev-parse -q --verify 'HEAD~1^{commit}' >/dev/null 2>&1 ||
        git -C "$ROOT" fetch -q --deepen=1 2>/dev/null || true
    if git -C "$ROOT" rev-parse -q --verify 'HEAD~1^{commit}' >/dev/null 2>&1; then
        ci_changed=$( (cd "$ROOT" && git diff --name-only HEAD~1 -- && git ls-files --others --exclude-standard) | sort -u)
        echo "$cores jobs: replaying the faults without Wine, and those of the newest commit's files" >&2
    else
        echo "$cores jobs, and no commit before this one here: replaying the faults without Wine" >&2
    fi
fi
if [ -n "$changed_since" ] && ! git -C "$ROOT" rev-parse -q --verify "$changed_since^{commit}" >/dev/null; then
    usage "--changed-since $changed_since: no such commit here (a shallow clone lacks the history)"
fi

# ---- the catalogue ---------------------------------------------------------------

# Each fault as one record of fields, read once: NAMES[i], and per fault the
# arrays' entries of the same index, with edits and tests joined by newlines.
NAMES=() EDITS=() THENS=() NEEDS=() FAILS=() WHYS=() EXPECTS=() STOPS=()
read_catalogue() {
    local line key value n=-1
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in '#'* | '') continue ;; esac
        key=${line%%:*}
        value=${line#*:}
        value=${value#"${value%%[! ]*}"}
        case $key in
            fault) n=$((n + 1)); NAMES[n]=$value EDITS[n]= THENS[n]= NEEDS[n]= FAILS[n]= WHYS[n]= EXPECTS[n]= STOPS[n]= ;;
            expect) EXPECTS[n]=$value ;;
            stops) STOPS[n]=$value ;;
            why) WHYS[n]=$value ;;
            edit) EDITS[n]+=$value$'\n' ;;
            then) THENS[n]+=$value$'\n' ;;
            needs) NEEDS[n]=$value ;;
            fails) FAILS[n]=$value ;;
            *) echo "catalogue: unknown field \"$key\" in: $line" >&2; exit 2 ;;
        esac
        [ $n -ge 0 ] || { echo "catalogue: a field before the first fault: $line" >&2; exit 2; }
    done <"$CATALOGUE"
    local i
    for i in "${!NAMES[@]}"; do
        [ -n "${EDITS[i]}" ] && [ -n "${FAILS[i]}" ] ||
            { echo "catalogue: fault ${NAMES[i]} needs an edit and the tests that fail" >&2; exit 2; }
    done
}

files_of() {   # files_of INDEX: the files its edits touch, one a line
    printf '%s%s' "${EDITS[$1]}" "${THENS[$1]}" | awk 'NF { print $1 }' | sort -u
}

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

# ---- a scratch copy and its builds ---------------------------------------------------

# The checkout into DIR, copying only what differs, with Wine's SDK lent.
sync_copy() {   # sync_copy DIR
    bash "$ROOT/tools/copy-work-tree.sh" --lend-wine-sdk "$ROOT" "$1"
}

# The host tree's targets that run the tests matching the patterns, when
# each of those tests runs a program of that tree (as gtest's do), as
# CTest has their commands; else nothing. A fault of those tests that
# edits no CMake file builds these alone: a target's own dependencies
# (the exes, for the checks that read them) come with it.
targets_of() {   # targets_of DIR PATTERN...
    local dir=$1
    shift
    (cd "$dir" && ctest --preset host -R "$(pattern_regex "$@")" --show-only=json-v1) 2>/dev/null |
        jq -r --arg tree "$dir/build/host/" \
            '[.tests[].command[0]] | if length > 0 and all(startswith($tree)) then map(split("/") | last) | unique | .[] else empty end' ||
        true
}

# Builds what an edit needs, as make has it out of date: the host tree,
# whose build brings the Windows presets it names up to date first, or
# --targets, those targets of it alone. --fresh configures every preset
# first, as tools/test.sh does, the clang-cl one afresh: its toolchain's
# flags are cached, and an edit of a CMake file would not reach them.
build() {   # build DIR LOG [--fresh | --targets TARGET...]
    local dir=$1 log=$2
    shift 2
    case ${1:-} in
        --targets) shift
            (cd "$dir" && cmake --build --preset host -j "$cores" --target "$@") >>"$log" 2>&1 ;;
        --fresh)
            (cd "$dir" && cmake --preset win32 && cmake --preset msvc-check --fresh && cmake --preset host &&
                cmake --build --preset host -j "$cores") >>"$log" 2>&1 ;;
        *) (cd "$dir" && cmake --build --preset host -j "$cores") >>"$log" 2>&1 ;;
    esac
}

# The tests that start a Wine session, as CTest has them: those labelled
# wine where they are added. Read once from the checkout's own host tree
# (configured first if it is not), whose tests the copies share.
WINE_TESTS=
wine_tests() {
    [ -f "$ROOT/build/host/CTestTestfile.cmake" ] || (cd "$ROOT" && cmake --preset host >/dev/null) ||
        { echo "tools/replay-faults.sh: cannot configure build/host, whose tests' labels say which run Wine" >&2; exit 2; }
    WINE_TESTS=$(cd "$ROOT" && ctest --preset host --show-only=json-v1 |
        jq -r '.tests[] | select(any(.properties[]?; .name == "LABELS" and (.value | index("wine")))) | .name') ||
        { echo "tools/replay-faults.sh: ctest could not list build/host's tests" >&2; exit 2; }
}
# How many times a fault's tests may run with it in: each run must fail,
# and one that passes after a failure makes the verdict FLAKY. Cases under
# Wine meet more of the machine's moods, and get a try more.
runs_wine() {   # runs_wine PATTERN...: whether any test these name is labelled wine
    local p t
    for p in "$@"; do
        while IFS= read -r t; do
            # shellcheck disable=SC2053
            [[ $t == $p ]] && return 0
        done <<<"$WINE_TESTS"
    done
    return 1
}
tries_of() {   # tries_of PATTERN...
    if runs_wine "$@"; then echo 3; else echo 2; fi
}

# What ctest reported of each test of a try, from its JUnit report JUNIT
# and the tests' timeouts (TIMEOUTS, "NAME<TAB>SECONDS"): a line each,
# "NAME<TAB>RESULT<TAB>WHY". RESULT is Passed, Failed, Timeout (a failure
# that took the test's whole timeout, which the report does not tell
# apart), Skipped or NotRun; WHY, for one that skipped, is what it said:
# the line after gtest's "file:line: Skipped", or else its last line.
results_of() {   # results_of JUNIT TIMEOUTS
    local junit=$1 n k at name status time message why
    n=$(xmllint --xpath 'count(/testsuite/testcase)' "$junit")
    for ((k = 1; k <= n; k++)); do
        at="/testsuite/testcase[$k]"
        name=$(xmllint --xpath "string($at/@name)" "$junit")
        name=${name%% *}
        status=$(xmllint --xpath "string($at/@status)" "$junit")
        why=
        case $status in
            run) status=Passed ;;
            fail)
                time=$(xmllint --xpath "string($at/@time)" "$junit")
                if awk -F'\t' -v t="$name" -v s="$time" '$1 == t && s + 0.05 >= $2 { f = 1 } END { exit !f }' "$2"; then
                    status=Timeout
                else
                    status=Failed
                fi ;;
            *)
                message=$(xmllint --xpath "string($at/skipped/@message)" "$junit")
                case $message in
                    SKIP_*)
                        status=Skipped
                        why=$(xmllint --xpath "string($at/system-out)" "$junit" |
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
# repeats, and reads each run's results from its JUnit report. A test that
# passes its first try is tried no more; one that fails it is tried again
# until it passes (--repeat until-pass), so that a test whose result
# differs between tries is told apart. Writes a line for each test that
# ran into OUT, "NAME<TAB>RESULT...", a result a try as far as they are
# known (TRIES of them for a test that failed them all), and what each
# skipped test said into OUT.why, as "NAME<TAB>REASON". Fails if the
# patterns match no test.
run_tests() {   # run_tests DIR LOG OUT TRIES PATTERN...
    local dir=$1 log=$2 out=$3 tries=$4 regex again=()
    shift 4
    regex=$(pattern_regex "$@")
    # Each test's timeout, as CTest has it: its TIMEOUT, or ctest's own 1500 s.
    (cd "$dir" && ctest --preset host -R "$regex" --show-only=json-v1) 2>>"$log" |
        jq -r '.tests[] | [(.name | sub(" .*"; "")), ([.properties[]? | select(.name == "TIMEOUT") | .value][0] // 1500)] | @tsv' \
        >"$out.timeouts" || { rm -f "$out.timeouts"; return 1; }
    # One ctest run: its results into FILE.
    ctest_run() {   # ctest_run FILE REGEX [REPEAT]
        rm -f "$out.junit"
        echo "---- ctest -R '$2' ${3:+--repeat $3}" >>"$log"
        # exec: ctest is then the worker's own child.
        (cd "$dir" && exec ctest --preset host -R "$2" ${3:+--repeat "$3"} -j "$cores" --output-on-failure \
            --output-junit "$out.junit") >>"$log" 2>&1 || true
        [ -s "$out.junit" ] && [ "$(xmllint --xpath 'count(/testsuite/testcase)' "$out.junit" 2>/dev/null || echo 0)" != 0 ] &&
            results_of "$out.junit" "$out.timeouts" >"$1"
    }
    ctest_run "$out.each" "$regex" || { rm -f "$out.timeouts" "$out.junit"; return 1; }
    mapfile -t again < <(awk -F'\t' '$2 == "Failed" { print $1 }' "$out.each")
    if [ "$tries" -gt 1 ] && [ ${#again[@]} -gt 0 ]; then
        ctest_run "$out.again" "$(pattern_regex "${again[@]}")" "until-pass:$((tries - 1))" ||
            { rm -f "$out.each" "$out.timeouts" "$out.junit"; return 1; }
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
    rm -f "$out.each" "$out.again" "$out.all" "$out.timeouts" "$out.junit"
}

# The verdict on the tests of one fault, from run_tests' OUT: each pattern
# must match a test that failed on every try. Prints the verdict's kind
# and its words after the fault's name.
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

# ---- one fault ---------------------------------------------------------------------

# Makes fault I in DIR, judges it, and undoes it; writes its line to RESULT.
replay_one() {   # replay_one DIR I RESULT
    local dir=$1 i=$2 result=$3 name=${NAMES[$2]} log=$WORK/logs/${NAMES[$2]}.log
    local orig=$WORK/orig-$name files verdict='' f expr p
    : >"$log"
    if [ "${NEEDS[i]}" = wine10 ] && [ "$WINE_MAJOR" -lt 10 ]; then
        echo "skipped   $name: shown only under Wine 10 or later, and this is Wine $WINE_MAJOR (.ci/run replays it in Debian 13)" >"$result"
        return 0
    fi
    mapfile -t files < <(files_of "$i")
    # An edit of a CMake file configures every preset again; any other
    # builds the targets of the fault's tests, when the host tree has them.
    local built=() pats targets
    if grep -qE '(^|/)CMakeLists.txt$|\.cmake$|^CMakePresets.json$' <<<"$(printf '%s\n' "${files[@]}")"; then
        built=(--fresh)
    else
        read -ra pats <<<"${FAILS[i]}"
        mapfile -t targets < <(targets_of "$dir" "${pats[@]}")
        [ ${#targets[@]} -eq 0 ] || built=(--targets "${targets[@]}")
    fi
    rm -rf "$orig"
    mkdir -p "$orig"
    for f in "${files[@]}"; do
        mkdir -p "$(dirname "$orig/$f")"
        cp "$dir/$f" "$orig/$f"
    done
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
    if apply "${EDITS[i]}"; then
        if ! build "$dir" "$log" ${built[@]+"${built[@]}"}; then
            if [ "${STOPS[i]}" = build ]; then
                verdict="caught    $name: by the build, on which tools/test.sh stops"
            else
                verdict="BROKE     $name: the build failed (see build/faults/logs/$name.log)"
            fi
        elif [ -n "${THENS[i]}" ] && { ! apply "${THENS[i]}" || ! build "$dir" "$log" ${built[@]+"${built[@]}"}; }; then
            [ -n "$verdict" ] || verdict="BROKE     $name: the build after the later edit failed"
        fi
    fi
    if [ -z "$verdict" ]; then
        local failed=$orig/failed kind words
        read -ra pats <<<"${FAILS[i]}"
        if ! run_tests "$dir" "$log" "$failed" "$(tries_of "${pats[@]}")" "${pats[@]}"; then
            verdict="STALE     $name: no test is named ${FAILS[i]}"
        else
            read -r kind words < <(judge "$failed" "${pats[@]}")
            verdict=$(printf '%-9s %s: %s' "$kind" "$name" "$words")
            # Tests that say by their label that they need root skip for
            # any other user: then the fault is not replayed, and says so.
            if [ "$kind" = SKIPPED ] && [ "$(id -u)" -ne 0 ] &&
                ! grep -vxF -f "$dir.root-only" -q <<<"$(awk -F'\t' '$2 ~ /(^| )Skipped( |$)/ { print $1 }' "$failed")"; then
                verdict="skipped   $name: its tests need root (ctest label root), and this replay runs as $(id -un)"
            fi
        fi
    fi
    # Undone with a new time, so that the build takes the file again.
    for f in "${files[@]}"; do cp "$orig/$f" "$dir/$f"; done
    rm -rf "$orig"
    if ! build "$dir" "$log" ${built[@]+"${built[@]}"}; then
        verdict="$verdict; and the build failed once it was undone"
    fi
    # A control, whose tests cannot see its edit, must survive: a replay
    # that called it caught would be judging nothing.
    if [ "${EXPECTS[i]}" = survive ]; then
        case $verdict in
            SURVIVED*) verdict="survived  $name: as a control must" ;;
            caught*) verdict="WRONG     $name: a control, yet caught ${verdict#caught    $name: }" ;;
        esac
    fi
    echo "$verdict" >"$result"
}

# ---- the replay ----------------------------------------------------------------------

read_catalogue
wine_tests
chosen=()
if [ -n "$changed_since" ]; then
    changed=$( (cd "$ROOT" && git diff --name-only "$changed_since" -- && git ls-files --others --exclude-standard) |
        sort -u)
fi
for i in "${!NAMES[@]}"; do
    if [ ${#picked[@]} -gt 0 ]; then
        grep -qxF "${NAMES[i]}" <<<"$(printf '%s\n' "${picked[@]}")" || continue
    fi
    if [ -n "$changed_since" ]; then
        grep -qxF -f <(files_of "$i") <<<"$changed" || continue
    fi
    [ -z "$needs" ] || [ "${NEEDS[i]}" = "$needs" ] || continue
    read -ra pats <<<"${FAILS[i]}"
    [ $without_wine -eq 0 ] || ! runs_wine "${pats[@]}" || continue
    if [ $ci_small -eq 1 ] && runs_wine "${pats[@]}"; then
        [ -n "$ci_changed" ] && grep -qxF -f <(files_of "$i") <<<"$ci_changed" || continue
    fi
    chosen+=("$i")
done
for p in "${picked[@]}"; do
    grep -qxF "$p" <<<"$(printf '%s\n' "${NAMES[@]}")" || { echo "no fault named $p in the catalogue" >&2; exit 2; }
done
if [ $list -eq 1 ]; then
    for i in "${chosen[@]}"; do echo "${NAMES[i]}"; done
    exit 0
fi
if [ ${#chosen[@]} -eq 0 ]; then
    echo "faults: none to replay"
    exit 0
fi

# What the copies' builds need, as tools/test.sh has it: installed if
# missing (or the command that would, when not root), and Wine's SDK
# unpacked into this checkout's build/, which the copies borrow.
bash "$ROOT/tools/setup.sh" --msvc
mkdir -p "$WORK"
exec {lock}>"$WORK/lock"
flock -n "$lock" || { echo "Another replay is using $WORK; try again once it has ended." >&2; exit 1; }


# Faults go to the copies by weight, the heaviest first, each to the copy
# with the least so far. A fault weighs the seconds its tests took when
# ctest last ran them in the checkout's host tree, as CTest keeps them
# (Testing/Temporary/CTestCostData.txt, "NAME RUNS SECONDS"), times its
# tries, and its build: about 20 s for one of the program or of CMake,
# which every preset builds again, 2 for another. A test CTest has no cost
# for weighs 30 s if it runs Wine, else 1. Each copy is a whole tree of
# its own, so faults of one file may run side by side, but for those of
# the Debian run, whose tests watch the machine's /run/lock: they keep to
# one copy, in catalogue order.
declare -A copy_of=()
load=()   # by copy
COSTS=$WORK/costs
awk '$0 == "---" { exit } NF >= 3 { print $1 "\t" $NF }' "$ROOT/build/host/Testing/Temporary/CTestCostData.txt" \
    >"$COSTS" 2>/dev/null || : >"$COSTS"
weight_of() {   # weight_of INDEX
    local pats p build=2 unknown=1
    read -ra pats <<<"${FAILS[$1]}"
    ! grep -qE '^(app|res|cmake)/|CMakeLists.txt$' <<<"$(files_of "$1")" || build=20
    ! runs_wine "${pats[@]}" || unknown=30
    for p in "${pats[@]}"; do pattern_regex "$p"; done |
        awk -F'\t' -v tries="$(tries_of "${pats[@]}")" -v build=$build -v unknown=$unknown '
            FNR == NR { want[++n] = $0 "$"; next }
            { for (i = 1; i <= n; i++) if ($1 ~ want[i]) { cost += $2; seen[i] = 1 } }
            END {
                for (i = 1; i <= n; i++) if (!seen[i]) cost += unknown
                printf "%d\n", build + tries * cost + 0.5
            }' - "$COSTS"
}
groups=() declare -A group_weight=() group_members=()
for i in "${chosen[@]}"; do
    g=$i
    [ "$(files_of "$i" | awk 'NR == 1')" != tools/test-debian.sh ] || g=debian
    [ -n "${group_weight[$g]:-}" ] || { groups+=("$g"); group_weight[$g]=0; group_members[$g]=; }
    group_weight[$g]=$((group_weight[$g] + $(weight_of "$i")))
    group_members[$g]+="$i "
done
(( jobs <= ${#groups[@]} )) || jobs=${#groups[@]}
for ((k = 0; k < jobs; k++)); do load[$k]=0; done
while read -r _ g; do
    best=0
    for ((k = 1; k < jobs; k++)); do (( load[k] >= load[best] )) || best=$k; done
    load[$best]=$((load[best] + group_weight[$g]))
    for i in ${group_members[$g]}; do copy_of[$i]=$best; done
done < <(for g in "${groups[@]}"; do echo "${group_weight[$g]} $g"; done | sort -rn -s -k1,1)
for ((k = 0; k < jobs; k++)); do
    n=0
    for i in "${chosen[@]}"; do [ "${copy_of[$i]}" != "$k" ] || n=$((n + 1)); done
    printf 'copy %d: %d fault%s, about %d s\n' "$k" "$n" "$([ $n -eq 1 ] || echo s)" "${load[k]}"
done

mkdir -p "$WORK/logs" "$WORK/results"
rm -f "$WORK"/results/*
# A debootstrap that fails, first on PATH: a fault in the Debian run must
# never make a real root.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\necho "debootstrap: not during a fault replay" >&2\nexit 1\n' >"$WORK/bin/debootstrap"
chmod +x "$WORK/bin/debootstrap"
export PATH=$WORK/bin:$PATH
# Each copy's builds and tests run on a share of the jobs, which the
# nested builds of its presets take from the environment.
cores=$(( cores / jobs > 0 ? cores / jobs : 1 ))
export CMAKE_BUILD_PARALLEL_LEVEL=$cores CTEST_PARALLEL_LEVEL=$cores

# The lock files the old Debian run left in /run/lock, which one fault
# brings back: those that were not there before the replay go after it.
locks_before=$(ls /run/lock 2>/dev/null | grep '^pigmento-debian-' || true)

WINE_MAJOR=$(wine --version 2>/dev/null | sed -n 's/^wine-\([0-9]*\).*/\1/p')
WINE_MAJOR=${WINE_MAJOR:-0}
if [ -n "$needs" ] && [ "$WINE_MAJOR" -lt 10 ]; then
    echo "--needs wine10: this machine has Wine $WINE_MAJOR, which cannot show these faults" >&2
    exit 2
fi

t0=$SECONDS
worker() {   # worker COPY: the baseline of its faults' tests, then each fault
    # Under a path with a space, as a user's checkout may be: the baselines
    # run the faults' tests there.
    local k=$1 dir="$WORK/scratch copy $1" i f mine=() pats=()
    for i in "${chosen[@]}"; do
        [ "${copy_of[$i]}" = "$k" ] && mine+=("$i")
    done
    [ ${#mine[@]} -gt 0 ] || return 0
    sync_copy "$dir"
    local log=$WORK/logs/copy$k-baseline.log
    : >"$log"
    if ! build "$dir" "$log" --fresh; then
        echo "BASELINE  copy $k: the untouched copy does not build (see build/faults/logs/copy$k-baseline.log)" \
            >"$WORK/results/baseline-$k"
        return 0
    fi
    (cd "$dir" && ctest --preset host -L '^root$' --show-only=json-v1) | jq -r '.tests[].name | sub(" .*"; "")' >"$dir.root-only"
    # Untouched, the faults' tests pass (or skip: a fault whose test skips
    # is judged so): once is enough, for a flaky test shows as FLAKY or
    # SURVIVED with its fault. Patterns that match no test are left
    # to their faults, which say so.
    for i in "${mine[@]}"; do read -ra p <<<"${FAILS[i]}"; pats+=("${p[@]}"); done
    local failed=$WORK/results/baseline-$k.failed bad
    if run_tests "$dir" "$log" "$failed" 1 "${pats[@]}"; then
        bad=$(awk -F'\t' '$2 != "Passed" && $2 != "Skipped" { print $1 " (" $2 ")" }' "$failed")
        if [ -n "$bad" ]; then
            echo "BASELINE  copy $k: its tests do not pass untouched: $(paste -sd , <<<"$bad" | sed 's/,/, /g')" \
                >"$WORK/results/baseline-$k"
            rm -f "$failed" "$failed.why"
            return 0
        fi
    fi
    rm -f "$failed" "$failed.why"
    for i in "${mine[@]}"; do
        replay_one "$dir" "$i" "$WORK/results/$i"
        cat "$WORK/results/$i"
    done
}

pids=()
# The copies do not inherit the replay's lock: a process a fault leaves
# behind must not hold it for the next replay.
for ((k = 0; k < jobs; k++)); do
    worker "$k" {lock}>&- &
    pids+=($!)
done
# Ctrl-C or TERM: the copies' runs end with this one.
trap 'kill "${pids[@]}" 2>/dev/null; wait; exit 130' INT TERM
for p in "${pids[@]}"; do wait "$p" || true; done
trap - INT TERM
for f in /run/lock/pigmento-debian-*; do
    [ -e "$f" ] || continue
    grep -qxF "$(basename "$f")" <<<"$locks_before" || rm -f "$f"
done

# Each fault's line was printed as it came; what no worker printed, and
# the count, follow.
echo
echo "Planted faults: $((SECONDS - t0)) s, $jobs copies"
status=0
for k in $(seq 0 $((jobs - 1))); do
    if [ -f "$WORK/results/baseline-$k" ]; then cat "$WORK/results/baseline-$k"; status=1; fi
done
caught=0 other=0 skipped=0
for i in "${chosen[@]}"; do
    if [ -f "$WORK/results/$i" ]; then
        line=$(cat "$WORK/results/$i")
    else
        line="NOT RUN   ${NAMES[i]}"
        echo "$line"
    fi
    case $line in
        caught* | survived*) caught=$((caught + 1)) ;;
        skipped*) skipped=$((skipped + 1)) ;;
        *) other=$((other + 1)); status=1 ;;
    esac
done
echo "faults: $caught as they must be, $other not, $skipped skipped"
exit $status
