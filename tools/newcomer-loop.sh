#!/usr/bin/env bash
# A newcomer's loop, as tests/README tells it, in a fresh copy of this
# work tree (what git tracks or would, in a folder whose path holds a
# space, with no build of its own): the first build, a case added in a
# new file and seen to fail with its fault, one added to a file that
# exists, and a case whose function no file defines, which must fail at
# its line of cases.def. It shows what no other test can: the steps as
# written, from nothing. So it needs a build of its own from scratch, and
# CI runs it (.ci/run) beside its other long steps. Prints the time of
# each step; fails if a case does not pass or a message is not the one
# expected. Times are reported, never held to a limit.
#   tools/newcomer-loop.sh
set -euo pipefail
if [ $# -gt 0 ]; then
    echo "tools/newcomer-loop.sh: $1: it takes no arguments" >&2
    echo "usage: tools/newcomer-loop.sh" >&2
    exit 2
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/jobs.sh"
jobs_from
work=$(mktemp -d "${TMPDIR:-/tmp}/pigmento newcomer.XXXXXX")
src=$work/src
log=$work/step.log
# The copy's Wine sessions end with their boxes; the copy goes here.
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

times=()
# step NAME COMMAND...: runs it in the copy, which must succeed, and times it.
step() {
    local name=$1 start=$SECONDS
    shift
    if ! (cd "$src" && "$@") >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "newcomer loop: \"$name\" failed" >&2
        exit 1
    fi
    times+=("$(printf '%4d s  %s' $((SECONDS - start)) "$name")")
}
# mistake NAME CHECK COMMAND...: it must fail, and its output must hold
# CHECK, as LLVM's FileCheck reads it (text, with {{regex}} where it
# varies), as the harness's self-tests are checked.
mistake() {
    local name=$1 check=$2 start=$SECONDS filecheck
    shift 2
    if (cd "$src" && "$@") >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "newcomer loop: \"$name\" passed, but it is a mistake" >&2
        exit 1
    fi
    # The FileCheck the copy's build found.
    filecheck=$(sed -n 's/^PIGMENTO_FILECHECK:FILEPATH=//p' "$src/build/host/CMakeCache.txt")
    printf 'CHECK: %s\n' "$check" >"$work/check"
    if ! "$filecheck" --input-file "$log" "$work/check" >"$work/said" 2>&1; then
        tail -n 40 "$log" >&2
        cat "$work/said" >&2
        echo "newcomer loop: \"$name\" did not say: $check" >&2
        exit 1
    fi
    times+=("$(printf '%4d s  %s: "%s"' $((SECONDS - start)) "$name" "$check")")
}
# A case of the README's shape: the readout follows a patch of CR and stays.
case_source() {   # case_source FUNCTION R G B [SPACING]: "Scene& s" with SPACING "&"
    local scene='Scene &s'
    [ "${5:-}" != '&' ] || scene='Scene& s'
    cat <<EOF

void $1($scene)
{
    const Patch &patch = s.ShowPatch(RGB($2, $3, $4));
    RunningProbe &p = s.Launch();
    s.ExpectFollows(patch, "over the patch");
    EXPECT(Stays(p, Hex(patch.cr).c_str()), "the readout moved to \"%s\"", p.Text(IDC_HEX).c_str());
}
EOF
}
add_case() {   # add_case NAME FUNCTION: its line at the end of cases.def
    printf 'E2E_CASE("%s", %s, 96, mingw, "a patch is read, and held")\n' "$1" "$2" >>tests/e2e/cases.def
}

# Sourced by its test, it ends here, its verdicts defined and its folder
# made: return works only in a sourced script.
if (return 0 2>/dev/null); then return 0; fi

# Wine's SDK, which the checkout's set-up downloaded, is lent to the copy.
bash "$ROOT/tools/copy-work-tree.sh" --lend-wine-sdk "$ROOT" "$src"
step "set-up (tools/setup.sh --msvc)" bash tools/setup.sh --msvc
step "first build: cmake --preset host && cmake --build --preset host" \
    sh -c 'cmake --preset host && cmake --build --preset host -j "$0"' "$JOBS"

# A case in a file of its own: nothing but the file and its line.
{ printf '// White under the pointer.\n#include "cases.h"\n\n#include "resource.h"\n'
  case_source CaseWhiteStaysWhite 255 255 255; } >"$src/tests/e2e/cases_white.cpp"
(cd "$src" && add_case white-stays-white CaseWhiteStaysWhite)
step "new file: cmake --build --preset host" cmake --build --preset host -j "$JOBS"
step "new file: ctest --preset host -R '^e2e\\.white-stays-white\$'" \
    ctest --preset host -R '^e2e\.white-stays-white$'
# And seen to fail with the fault it is for, made in the program for a
# moment: a sampler that keeps the red channel alone. The next build
# takes the program back.
sed -i 's/^    crCurrent = GetPixel(hdc, pt.x, pt.y);$/    crCurrent = GetPixel(hdc, pt.x, pt.y) \& 0xFF;/' "$src/app/readout.cpp"
step "new file, its fault made: cmake --build --preset host" cmake --build --preset host -j "$JOBS"
mistake "new file, its fault made: ctest --preset host -R '^e2e\\.white-stays-white\$'" \
    'cases_white.cpp:{{[0-9]+}}: failed: over the patch: IDC_{{[A-Z]+}} shows "{{[0-9A-F]+}}", want "{{[0-9A-F]+}}"' \
    ctest --preset host -R '^e2e\.white-stays-white$' --output-on-failure
cp "$ROOT/app/readout.cpp" "$src/app/readout.cpp"

# A case added to a file that has some, written "Scene& s": the compiler,
# not a pattern of ours, reads it.
case_source CaseGreenStaysGreen 0 255 0 '&' >>"$src/tests/e2e/cases_sampling.cpp"
(cd "$src" && add_case green-stays-green CaseGreenStaysGreen)
step "file that exists: cmake --build --preset host" cmake --build --preset host -j "$JOBS"
step "file that exists: ctest --preset host -R '^e2e\\.green-stays-green\$'" \
    ctest --preset host -R '^e2e\.green-stays-green$'

# A function that cases.def names and no file defines (a typo, or not
# written yet): the link fails at the case's line of the list (Debian 13's
# linker adds the section, "cases.def:35:(.text+0x61):"). The other usual
# mistakes (a mistyped name, ctest before the build, a driver that is not
# built) each have a self-test of their own.
(cd "$src" && add_case grey-again CaseGreyAgain)
line=$(grep -c '' "$src/tests/e2e/cases.def")
mistake "a function no file defines: cmake --build --preset host" \
    "cases.def:$line:{{(\([^)]*\):)?}} undefined reference to {{.}}CaseGreyAgain(Scene&)" \
    cmake --build --preset host -j "$JOBS"

echo "A newcomer's loop in a fresh copy ($JOBS jobs):"
printf '%s\n' "${times[@]}"
