#!/usr/bin/env bash
# Replays the planted faults of tests/faults/catalogue: each is made in a
# scratch copy of the checkout (build/faults/), what it touches is built
# again, and the tests it names must fail; then it is undone and built
# again. The checkout itself is never written. Prints a line for each
# fault, caught or not, and fails unless every fault was caught.
#
#   tools/replay-faults.sh [--jobs N] [--changed-since REF] [NAME...]
#
# NAME picks faults by name; --changed-since picks those whose edited
# files differ from REF (or are uncommitted). Faults run in N scratch
# copies side by side (default: one for each 3 cores, at most 4), shared
# out by their weight.
# Needs what tools/test.sh needs, installed, and a build of it is not needed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CATALOGUE=$ROOT/tests/faults/catalogue
WORK=$ROOT/build/faults
cores=$(nproc 2>/dev/null || echo 2)
jobs=$((cores / 3))
changed_since=
picked=()
while [ $# -gt 0 ]; do
    case $1 in
        --jobs) jobs=${2:?--jobs needs a number}; shift ;;
        --changed-since) changed_since=${2:?--changed-since needs a git revision}; shift ;;
        -*) echo "usage: tools/replay-faults.sh [--jobs N] [--changed-since REF] [NAME...]" >&2; exit 2 ;;
        *) picked+=("$1") ;;
    esac
    shift
done
[[ $jobs =~ ^[0-9]+$ ]] || { echo "--jobs $jobs: want a number" >&2; exit 2; }
(( jobs >= 1 )) || jobs=1
(( jobs <= 4 )) || jobs=4

mkdir -p "$WORK"
exec {lock}>"$WORK/lock"
flock -n "$lock" || { echo "Another replay is using $WORK; try again once it has ended." >&2; exit 1; }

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
# each. Names are then matched whole, as globs, against what ran.
pattern_regex() {
    local p=$1 out='' c i
    for ((i = 0; i < ${#p}; i++)); do
        c=${p:i:1}
        case $c in
            '*') out+='.*' ;;
            [.\[\]\(\)\{\}+?^\$\|\\]) out+="\\$c" ;;
            *) out+=$c ;;
        esac
    done
    echo "^$out"
}

# The names of the tests in DIR's host build, one a line, without comments.
test_names() {   # test_names DIR
    (cd "$1" && ctest --preset host -N) | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p'
}

# ---- a scratch copy and its builds ---------------------------------------------------

# The checkout as git sees it (tracked and new files, not what it ignores)
# into DIR, copying only what differs, so that a copy made before keeps its
# builds and rebuilds only what changed since.
sync_copy() {   # sync_copy DIR
    local dir=$1 f list
    mkdir -p "$dir"
    list=$(mktemp)
    (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard) |
        while IFS= read -r -d '' f; do
            [ -e "$ROOT/$f" ] || continue
            printf '%s\n' "$f" >>"$list"
            if ! cmp -s "$ROOT/$f" "$dir/$f"; then
                mkdir -p "$(dirname "$dir/$f")"
                cp "$ROOT/$f" "$dir/$f"
            fi
        done
    (cd "$dir" && find . -path ./build -prune -o -type f -print | sed 's|^\./||') | sort >"$list.have"
    sort -u "$list" | comm -13 - "$list.have" | while IFS= read -r f; do rm -f "$dir/$f"; done
    rm -f "$list" "$list.have"
    # Wine's unpacked SDK for the MSVC branch, made once by tools/setup.sh.
    if [ -d "$ROOT/build/wine-sdk" ] && [ ! -d "$dir/build/wine-sdk" ]; then
        mkdir -p "$dir/build"
        cp -a "$ROOT/build/wine-sdk" "$dir/build/"
    fi
}

# What an edit of FILE needs built again, as presets in build order.
presets_for() {   # presets_for FILE...
    local f w=0 m=0 h=0
    for f in "$@"; do
        case $f in
            app/* | res/* | CMakeLists.txt | CMakePresets.json | cmake/mingw-w64-i686.cmake) w=1 m=1 h=1 ;;
            cmake/*) m=1 ;;
            tests/e2e/tests.cmake) h=1 ;;
            tests/e2e/cases.def | tests/e2e/selftest.def) w=1 h=1 ;;
            tests/e2e/* | bench/*) w=1 ;;
            tests/msvc-check-runtime/*) m=1 ;;
            tests/*.h | tests/CMakeLists.txt | tests/host/* | tests/artefact/* | tests/tools/*.cpp | \
                tests/tools/CMakeLists.txt | tools/icongen/*) h=1 ;;
        esac
    done
    [ $w -eq 0 ] || echo win32
    [ $m -eq 0 ] || echo msvc-check
    [ $h -eq 0 ] || echo host
}

# The clang-cl toolchain's flags are cached: after an edit of a CMake file,
# and for a baseline, that preset is configured afresh, as tools/test.sh does.
build() {   # build DIR LOG [--fresh] PRESET...: configures and builds each; fails on the first that fails
    local dir=$1 log=$2 p fresh_msvc=0
    shift 2
    if [ "${1:-}" = --fresh ]; then fresh_msvc=1; shift; fi
    for p in "$@"; do
        local fresh=
        [ "$p" != msvc-check ] || [ $fresh_msvc -eq 0 ] || fresh=--fresh
        (cd "$dir" && cmake --preset "$p" $fresh && cmake --build --preset "$p" -j "$cores") >>"$log" 2>&1 ||
            return 1
    done
}

# Runs the tests matching the patterns; prints the names of those that
# failed, as "NAME<TAB>REASON", into OUT. Fails if the patterns match none.
run_tests() {   # run_tests DIR LOG OUT PATTERN...
    local dir=$1 log=$2 out=$3 regex='' p
    shift 3
    for p in "$@"; do regex+="${regex:+|}$(pattern_regex "$p")"; done
    (cd "$dir" && ctest --preset host -R "$regex" -j "$cores" --output-on-failure) >"$log" 2>&1 || true
    grep -q 'tests passed' "$log" || return 1
    sed -n '/^The following tests FAILED:/,$p' "$log" |
        sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*(\([A-Za-z ]*\))$/\1\t\2/p' >"$out"
}

# ---- one fault ---------------------------------------------------------------------

# Makes fault I in DIR, judges it, and undoes it; writes its line to RESULT.
replay_one() {   # replay_one DIR I RESULT
    local dir=$1 i=$2 result=$3 name=${NAMES[$2]} log=$WORK/logs/${NAMES[$2]}.log
    local orig=$WORK/orig-$name files presets verdict='' f expr p
    : >"$log"
    if [ "${NEEDS[i]}" = wine10 ] && [ "$(wine --version | sed -n 's/^wine-\([0-9]*\).*/\1/p')" -lt 10 ]; then
        echo "skipped   $name: shown only under Wine 10 or later" >"$result"
        return 0
    fi
    mapfile -t files < <(files_of "$i")
    mapfile -t presets < <(presets_for "${files[@]}")
    if printf '%s\n' "${files[@]}" | grep -qE '(^|/)CMakeLists.txt$|\.cmake$|^CMakePresets.json$'; then
        presets=(--fresh "${presets[@]}")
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
        if ! build "$dir" "$log" "${presets[@]}"; then
            if [ "${STOPS[i]}" = build ]; then
                verdict="caught    $name: by the build, on which tools/test.sh stops"
            else
                verdict="BROKE     $name: the build failed (see build/faults/logs/$name.log)"
            fi
        elif [ -n "${THENS[i]}" ] && { ! apply "${THENS[i]}" || ! build "$dir" "$log" "${presets[@]}"; }; then
            [ -n "$verdict" ] || verdict="BROKE     $name: the build after the later edit failed"
        fi
    fi
    if [ -z "$verdict" ]; then
        local failed=$orig/failed missing=() hung=() by=()
        read -ra pats <<<"${FAILS[i]}"
        if ! run_tests "$dir" "$log.ctest" "$failed" "${pats[@]}"; then
            verdict="STALE     $name: no test matches ${FAILS[i]}"
        else
            cat "$log.ctest" >>"$log"
            for p in "${pats[@]}"; do
                local hit=
                while IFS=$'\t' read -r t why; do
                    # shellcheck disable=SC2053
                    [[ $t == $p ]] || continue
                    if [ "$why" = Failed ]; then hit=$t by+=("$t"); else hung+=("$t ($why)"); fi
                done <"$failed"
                [ -n "$hit" ] || missing+=("$p")
            done
            local none=() names
            names=$(test_names "$dir")
            for p in "${missing[@]}"; do
                local known=
                while IFS= read -r t; do
                    # shellcheck disable=SC2053
                    if [[ $t == $p ]]; then known=1; break; fi
                done <<<"$names"
                [ -n "$known" ] || none+=("$p")
            done
            if [ ${#none[@]} -gt 0 ]; then
                verdict="STALE     $name: no test is named ${none[*]}"
            elif [ ${#missing[@]} -eq 0 ]; then
                verdict="caught    $name: by $(printf '%s\n' "${by[@]}" | awk '!seen[$0]++' | paste -sd , | sed 's/,/, /g')"
            else
                verdict="SURVIVED  $name: passed: ${missing[*]}${hung:+; ended otherwise: ${hung[*]}}"
            fi
        fi
        rm -f "$log.ctest"
    fi
    # Undone with a new time, so that the build takes the file again.
    for f in "${files[@]}"; do cp "$orig/$f" "$dir/$f"; done
    rm -rf "$orig"
    if ! build "$dir" "$log" "${presets[@]}"; then
        verdict="$verdict; and the build failed once it was undone"
    fi
    echo "$verdict" >"$result"
}

# ---- the replay ----------------------------------------------------------------------

read_catalogue
chosen=()
if [ -n "$changed_since" ]; then
    changed=$( (cd "$ROOT" && git diff --name-only "$changed_since" -- && git ls-files --others --exclude-standard) |
        sort -u)
fi
for i in "${!NAMES[@]}"; do
    if [ ${#picked[@]} -gt 0 ]; then
        printf '%s\n' "${picked[@]}" | grep -qxF "${NAMES[i]}" || continue
    fi
    if [ -n "$changed_since" ]; then
        files_of "$i" | grep -qxF -f - <(printf '%s\n' "$changed") || continue
    fi
    chosen+=("$i")
done
for p in "${picked[@]}"; do
    printf '%s\n' "${NAMES[@]}" | grep -qxF "$p" || { echo "no fault named $p in the catalogue" >&2; exit 2; }
done
if [ ${#chosen[@]} -eq 0 ]; then
    echo "faults: none to replay"
    exit 0
fi

# Faults go to the copies by weight, the heaviest first, each to the copy
# with the least so far, weighed as they took in a replay: one that runs
# Wine about 30 s, one that builds every preset about 6, any other 1 or less. Each copy is a whole tree of its own, so faults of one file
# may run side by side, but for those of the Debian run, whose tests watch
# the machine's /run/lock: they keep to one copy, in catalogue order.
declare -A copy_of=()
load=()   # by copy
weight_of() {   # weight_of INDEX
    if [[ " ${FAILS[$1]}" == *" e2e."* || " ${FAILS[$1]}" == *" box."* ]]; then
        echo 30
    elif files_of "$1" | grep -qE '^(app|res)/|CMakeLists.txt$'; then
        echo 6
    else
        echo 1
    fi
}
groups=() declare -A group_weight=() group_members=()
for i in "${chosen[@]}"; do
    g=$i
    [ "$(files_of "$i" | head -n 1)" != tools/test-debian13.sh ] || g=debian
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

mkdir -p "$WORK/logs" "$WORK/results"
rm -f "$WORK"/results/*
# A debootstrap that fails, first on PATH: a fault in the Debian run must
# never make a real root.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\necho "debootstrap: not during a fault replay" >&2\nexit 1\n' >"$WORK/bin/debootstrap"
chmod +x "$WORK/bin/debootstrap"
export PATH=$WORK/bin:$PATH
# Each copy's tests run on a share of the cores.
cores=$(( cores / jobs > 0 ? cores / jobs : 1 ))

# The lock files the old Debian run left in /run/lock, which one fault
# brings back: those that were not there before the replay go after it.
locks_before=$(ls /run/lock 2>/dev/null | grep '^pigmento-debian-' || true)

t0=$SECONDS
worker() {   # worker COPY: the baseline of its faults' tests, then each fault
    local k=$1 dir=$WORK/copy$1 i f mine=() pats=()
    for i in "${chosen[@]}"; do
        [ "${copy_of[$i]}" = "$k" ] && mine+=("$i")
    done
    [ ${#mine[@]} -gt 0 ] || return 0
    sync_copy "$dir"
    local log=$WORK/logs/copy$k-baseline.log
    : >"$log"
    if ! build "$dir" "$log" --fresh win32 msvc-check host; then
        echo "BASELINE  copy $k: the untouched copy does not build (see build/faults/logs/copy$k-baseline.log)" \
            >"$WORK/results/baseline-$k"
        return 0
    fi
    for i in "${mine[@]}"; do read -ra p <<<"${FAILS[i]}"; pats+=("${p[@]}"); done
    local failed=$WORK/results/baseline-$k.failed
    if ! run_tests "$dir" "$log.ctest" "$failed" "${pats[@]}" || [ -s "$failed" ]; then
        cat "$log.ctest" >>"$log"
        echo "BASELINE  copy $k: its tests fail untouched: $(cut -f 1 "$failed" 2>/dev/null | tr '\n' ' ')" \
            >"$WORK/results/baseline-$k"
        rm -f "$failed" "$log.ctest"
        return 0
    fi
    rm -f "$failed" "$log.ctest"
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

echo
echo "Planted faults, in catalogue order ($((SECONDS - t0)) s, $jobs copies):"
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
    fi
    # A control, whose tests cannot see its edit, must survive: a replay
    # that called it caught would be judging nothing.
    if [ "${EXPECTS[i]}" = survive ]; then
        case $line in
            SURVIVED*) line="survived  ${NAMES[i]}: as a control must" ;;
            caught*) line="WRONG     ${NAMES[i]}: a control, yet called ${line#caught    ${NAMES[i]}: }" ;;
        esac
    fi
    echo "$line"
    case $line in
        caught* | survived*) caught=$((caught + 1)) ;;
        skipped*) skipped=$((skipped + 1)) ;;
        *) other=$((other + 1)); status=1 ;;
    esac
done
echo "faults: $caught as they must be, $other not, $skipped skipped"
exit $status
