#!/usr/bin/env bash
# The picture tools/screenshot.sh takes, in its Wine session: the driver
# poses Pigmento over a colour, the window is cut from the screen into OUT,
# and the driver closes the program.
#   screenshot-in-session.sh OUT.png
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/wine-path.sh"
. "$ROOT/tools/wait-until.sh"
out=$1
exe=$ROOT/build/win32/Pigmento.exe
driver=$ROOT/build/win32/pigmento-driver.exe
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
