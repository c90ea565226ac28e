#!/usr/bin/env bash
# Copies the work tree as git sees it (what it tracks, and new files it
# does not ignore) into DEST, or, outside git, everything but build/.
# Nothing in DEST is removed first: the caller gives it a folder of its own.
#   copy-work-tree.sh SOURCE DEST
set -euo pipefail
src=$1 dest=$2
mkdir -p "$dest"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -C "$dest" -xf -
else
    tar -C "$src" --exclude=./build -cf - . | tar -C "$dest" -xf -
fi
