#!/usr/bin/env bash
# Takes a picture of the Pigmento window showing a colour, in a Wine box of
# its own on a virtual display, then closes the program and reports its exit
# status.
#   screenshot.sh [OUT.png]      default: docs/screenshot.png
# Needs the win32 build (tools/test.sh or tools/run.sh makes it).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/wine-box.sh"
wine_box_layout 96
out=${1:-$ROOT/docs/screenshot.png}
exe=$ROOT/build/win32/Pigmento.exe
driver=$ROOT/build/win32/pigmento-driver.exe

if [ -z "${PIGMENTO_IN_BOX:-}" ]; then
    if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
        [ $# -gt 1 ] && echo "tools/screenshot.sh: $2: it takes one picture's name at most" >&2 ||
            echo "tools/screenshot.sh: $1: no options; a picture's name does not begin with -" >&2
        echo "usage: tools/screenshot.sh [OUT.png]" >&2
        exit 2
    fi
    wine_check_exe "$exe" 2
    wine_check_exe "$driver" 3
    case $out in /*) ;; *) out=$PWD/$out ;; esac
    mkdir -p "$(dirname "$out")"
    wine_box_prefix
    # The picture's folder is bound into the box, or, for /tmp itself,
    # which the box has its own of, the picture's file.
    WINE_BOX_BINDS=("$(dirname "$out")")
    [ "${WINE_BOX_BINDS[0]}" != /tmp ] || { : >>"$out" && WINE_BOX_BINDS=("$out"); }
    wine_box_exec bash "$0" "$out"
fi

# ---- in the box --------------------------------------------------------------------
flag=/tmp/close-now log=/tmp/driver.log
wine "$(wine_path "$driver")" "$(wine_path "$exe")" --pose "$(wine_path "$flag")" >"$log" 2>&1 &
driver_pid=$!
up_or_ended() { grep -qs '^window ' "$log" || ! kill -0 "$driver_pid" 2>/dev/null; }
if ! wait_until 60 up_or_ended || ! grep -qs '^window ' "$log"; then
    cat "$log" >&2
    echo "the Pigmento window did not come up" >&2
    exit 1
fi
read -r _ left top width height < <(grep '^window ' "$log")
import -display "$DISPLAY" -window root -crop "${width}x${height}+${left}+${top}" +repage "$out"
touch "$flag"
ended() { ! kill -0 "$driver_pid" 2>/dev/null; }
wait_until 30 ended || echo "the driver did not end within 30 s of the picture" >&2
status=$(awk '/^exit status / {print $3}' "$log")
echo "Screenshot: $out (${width}x${height})"
echo "Pigmento exit status: ${status:-unknown}"
