#!/usr/bin/env bash
# Takes a picture of the Pigmento window showing a colour, on a private
# virtual display, then closes the program and reports its exit status.
#   screenshot.sh [OUT.png]      default: docs/screenshot.png
# Needs the win32 build (tools/test.sh or tools/run.sh makes it).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$ROOT/docs/screenshot.png}
exe=$ROOT/build/win32/Pigmento.exe
driver=$ROOT/build/win32/pigmento-driver.exe
for f in "$exe" "$driver"; do
    [ -f "$f" ] || { echo "missing $f: run tools/run.sh or tools/test.sh first" >&2; exit 1; }
done

# The project's own prefixes, whatever prefix the user's shell names.
unset WINEPREFIX
. "$ROOT/tools/wine-session.sh"
wine_session_start

work=$(mktemp -d)
flag=$work/close-now
log=$work/driver.log
DRIVER_PID=
cleanup() {
    [ -n "$DRIVER_PID" ] && kill "$DRIVER_PID" 2>/dev/null || true
    rm -rf "$work"
    wine_session_stop
}
trap cleanup EXIT

wine "$(wine_path "$driver")" "$(wine_path "$exe")" --pose "$(wine_path "$flag")" >"$log" 2>&1 &
DRIVER_PID=$!

deadline=$((SECONDS + 60))
until grep -qs '^window ' "$log"; do
    if ! kill -0 "$DRIVER_PID" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
        cat "$log" >&2
        echo "the Pigmento window did not come up" >&2
        exit 1
    fi
    sleep 0.2
done
rect=$(grep '^window ' "$log")
read -r _ left top width height <<<"$rect"

mkdir -p "$(dirname "$out")"
import -display "$DISPLAY" -window root -crop "${width}x${height}+${left}+${top}" +repage "$out"
touch "$flag"
wait "$DRIVER_PID" || true
DRIVER_PID=
status=$(grep '^exit status ' "$log" | awk '{print $3}')
echo "Screenshot: $out (${width}x${height})"
echo "Pigmento exit status: ${status:-unknown}"
