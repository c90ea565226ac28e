#!/usr/bin/env bash
# Takes a picture of the Pigmento window showing a colour, in a Wine
# session of its own on a virtual display (tools/wine-session.sh, running
# screenshot-in-session.sh), then closes the program and reports its exit
# status.
#   screenshot.sh [OUT.png]      default: docs/screenshot.png
# Needs the win32 and tools builds (tools/test.sh or tools/run.sh makes them).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$ROOT/docs/screenshot.png}
if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
    [ $# -gt 1 ] && echo "tools/screenshot.sh: $2: it takes one picture's name at most" >&2 ||
        echo "tools/screenshot.sh: $1: no options; a picture's name does not begin with -" >&2
    echo "usage: tools/screenshot.sh [OUT.png]" >&2
    exit 2
fi
case $out in /*) ;; *) out=$PWD/$out ;; esac
# A folder that cannot take the picture is named before Wine starts: a
# file is made there and removed, as the picture will be.
probe=
if ! mkdir -p "$(dirname "$out")" 2>/dev/null || [ -d "$out" ] ||
    ! probe=$(mktemp "$(dirname "$out")/.picture.XXXXXX" 2>/dev/null); then
    echo "tools/screenshot.sh: $out: cannot write a picture there" >&2
    echo "usage: tools/screenshot.sh [OUT.png]" >&2
    exit 2
fi
rm -f "$probe"
# The picture's folder is bound into the box, or, for /tmp itself, which
# the box has its own of, the picture's file.
bind=$(dirname "$out")
[ "$bind" != /tmp ] || { : >>"$out" && bind=$out; }
exec bash "$ROOT/tools/wine-session.sh" 96 --bind "$bind" \
    --exe "$ROOT/build/win32/Pigmento.exe" gui --exe "$ROOT/build/win32/pigmento-driver.exe" console \
    -- bash "$ROOT/tools/screenshot-in-session.sh" "$out"
