#!/usr/bin/env bash
# Makes DEST a copy of the work tree as git sees it (what it tracks, and
# new files it does not ignore), or, outside git, of everything but build/.
# Only files that differ are copied, and files DEST has beyond them are
# removed, except under DEST's build/: a copy made before keeps its builds
# and rebuilds only what changed since.
#   copy-work-tree.sh SOURCE DEST
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: copy-work-tree.sh SOURCE DEST" >&2; exit 2; }
src=$(cd "$1" && pwd) dest=$2
mkdir -p "$dest"
list=$(mktemp)
trap 'rm -f "$list" "$list.have"' EXIT
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard)
else
    (cd "$src" && find . -path ./build -prune -o -type f -printf '%P\0')
fi | while IFS= read -r -d '' f; do
    [ -e "$src/$f" ] || continue   # deleted, and not yet committed
    printf '%s\n' "$f" >>"$list"
    if ! cmp -s "$src/$f" "$dest/$f"; then
        mkdir -p "$(dirname "$dest/$f")"
        cp "$src/$f" "$dest/$f.copying" && mv -f "$dest/$f.copying" "$dest/$f"
    fi
done
(cd "$dest" && find . -path ./build -prune -o -type f -printf '%P\n') | sort >"$list.have"
sort -u "$list" | comm -13 - "$list.have" | while IFS= read -r f; do rm -f "$dest/$f"; done
