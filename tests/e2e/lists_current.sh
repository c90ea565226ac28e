#!/usr/bin/env bash
# ctest stops with the command to give when a list of cases (cases.def or
# selftest.def) is newer than the tests made from it, rather than running
# the old list. Shown on a mirror of the build's test files and of the
# lists, where each list in turn is newer than the stamp for one ctest -N:
# the build's own files are never touched, so a ctest of the build that
# starts meanwhile is not stopped. The mirror is in the test's own /tmp.
#   lists_current.sh BUILD-DIR STAMP
set -euo pipefail
build=$1
stamp=$2
[ -f "$stamp" ] || { echo "FAILED: no $stamp"; exit 1; }
mirror=$(mktemp -d)
trap 'rm -rf "$mirror"' EXIT
# A path as a literal in a sed expression.
literal() { printf '%s' "$1" | sed 's/[][\.*^$|]/\\&/g'; }
edits=(-e "s|$(literal "$stamp")|$(literal "$mirror/stamp")|g")
while IFS= read -r f; do
    edits+=(-e "s|$(literal "$build/${f#./}")|$(literal "$mirror/${f#./}")|g")
done < <(cd "$build" && find . -name e2e-lists-current.cmake -print)
(cd "$build" && find . \( -name CTestTestfile.cmake -o -name e2e-lists-current.cmake \) -print) |
    while IFS= read -r f; do
        mkdir -p "$(dirname "$mirror/$f")"
        sed "${edits[@]}" "$build/$f" >"$mirror/$f"
    done
# Each list in turn is the one changed, in copies the mirror reads: the
# other is older than the stamp.
lists=$(find "$mirror" -name e2e-lists-current.cmake -exec sed -n 's/^foreach(list \[\[\(.*\)\]\])$/\1/p' {} \;)
[ -n "$lists" ] || { echo "FAILED: no lists found in e2e-lists-current.cmake"; exit 1; }
# One a line: a checkout's path may hold a space.
mapfile -t originals < <(sed 's/\]\] \[\[/\n/g' <<<"$lists")
[ ${#originals[@]} -eq 2 ] || { echo "FAILED: want two lists, cases.def and selftest.def: $lists"; exit 1; }
for f in "${originals[@]}"; do
    cp "$f" "$mirror/$(basename "$f")"
    find "$mirror" -name e2e-lists-current.cmake -exec sed -i "s|$(literal "$f")|$(literal "$mirror/$(basename "$f")")|" {} +
done
touch -d @100 "$mirror/stamp"
for changed in "${originals[@]}"; do
    name=$(basename "$changed")
    for f in "${originals[@]}"; do touch -d @0 "$mirror/$(basename "$f")"; done
    touch "$mirror/$name"
    status=0
    out=$(ctest --test-dir "$mirror" -N 2>&1) || status=$?
    if [ $status -eq 0 ]; then
        echo "$out" | tail -n 5
        echo "FAILED: ctest listed the old tests of a changed $name"
        exit 1
    fi
    said=$(tr -s ' \n' ' ' <<<"$out")
    if ! grep -qF "$name changed after this tree's tests were made from it, so ctest would run the old list. Build this tree again first: cmake --build --preset host" <<<"$said"; then
        echo "$out"
        echo "FAILED: ctest did not say that $name changed, and what to do"
        exit 1
    fi
    echo "a changed $name: ctest stopped: ...$name changed after this tree's tests were made from it ... cmake --build --preset host"
done
