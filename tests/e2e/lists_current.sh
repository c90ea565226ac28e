#!/usr/bin/env bash
# ctest stops with the command to give when a list of cases is newer than
# the tests made from it, rather than running the old list. Shown on a
# mirror of the build's test files, whose stamp is made older than
# cases.def for one ctest -N: the build's own stamp is never touched, so a
# ctest of the build that starts meanwhile is not stopped.
#   lists_current.sh BUILD-DIR STAMP
set -euo pipefail
build=$1
stamp=$2
[ -f "$stamp" ] || { echo "FAILED: no $stamp"; exit 1; }
mirror=$(mktemp -d "$build/lists-current.XXXXXX")
trap 'rm -rf "$mirror"' EXIT
# A path as a literal in a sed expression.
literal() { printf '%s' "$1" | sed 's/[][\.*^$|]/\\&/g'; }
edits=(-e "s|$(literal "$stamp")|$(literal "$mirror/stamp")|g")
while IFS= read -r f; do
    edits+=(-e "s|$(literal "$build/${f#./}")|$(literal "$mirror/${f#./}")|g")
done < <(cd "$build" && find . -path ./lists-current.\* -prune -o -name e2e-lists-current.cmake -print)
(cd "$build" && find . -path ./lists-current.\* -prune -o \( -name CTestTestfile.cmake -o -name e2e-lists-current.cmake \) -print) |
    while IFS= read -r f; do
        mkdir -p "$(dirname "$mirror/$f")"
        sed "${edits[@]}" "$build/$f" >"$mirror/$f"
    done
touch -d @0 "$mirror/stamp"
status=0
out=$(ctest --test-dir "$mirror" -N 2>&1) || status=$?
if [ $status -eq 0 ]; then
    echo "$out" | tail -n 5
    echo "FAILED: ctest listed the old tests of a changed cases.def"
    exit 1
fi
said=$(tr -s ' \n' ' ' <<<"$out")
if ! grep -q "cases.def changed after this tree's tests were made from it, so ctest would run the old list. Build this tree again first: cmake --build --preset host" <<<"$said"; then
    echo "$out"
    echo "FAILED: ctest did not say why it stopped, and what to do"
    exit 1
fi
echo "ctest stopped: ...cases.def changed after this tree's tests were made from it ... cmake --build --preset host"
