#!/usr/bin/env bash
# Makes DEST a copy of the work tree as git sees it (what it tracks, and
# new files it does not ignore), or, outside git, of everything but build/.
# Only files that differ are copied, and files DEST has beyond them are
# removed, except under DEST's build/: a copy made before keeps its builds
# and rebuilds only what changed since.
# With --lend-wine-sdk, the Wine SDK that SOURCE's set-up unpacked into
# its build/ is lent to DEST (hard links, or a copy across file systems),
# so that DEST's set-up finds it and fetches nothing.
#   copy-work-tree.sh [--lend-wine-sdk] SOURCE DEST
set -euo pipefail
lend=0
[ "${1:-}" != --lend-wine-sdk ] || { lend=1; shift; }
[ $# -eq 2 ] || { echo "usage: copy-work-tree.sh [--lend-wine-sdk] SOURCE DEST" >&2; exit 2; }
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
if [ $lend -eq 1 ] && [ -f "$src/build/wine-sdk/.unpacked" ] && [ ! -f "$dest/build/wine-sdk/.unpacked" ]; then
    rm -rf "$dest/build/wine-sdk"
    mkdir -p "$dest/build"
    cp -al "$src/build/wine-sdk" "$dest/build/wine-sdk" 2>/dev/null ||
        { rm -rf "$dest/build/wine-sdk" && cp -a "$src/build/wine-sdk" "$dest/build/wine-sdk"; }
fi
