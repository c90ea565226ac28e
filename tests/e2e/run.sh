#!/usr/bin/env bash
# Runs one end-to-end case of the driver against Pigmento.exe under Wine, on
# a private Xvfb display that is stopped again afterwards.
#   run.sh PIGMENTO.EXE DRIVER.EXE CASE
#   run.sh prepare          only make the Wine prefix, once
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${1:-}" = prepare ]; then
    . "$ROOT/tools/wine-session.sh"
    wine_session_start
    echo "Wine prefix ready: $WINEPREFIX"
    exit 0
fi
exe=$1 driver=$2 case=$3
for f in "$exe" "$driver"; do
    [ -f "$f" ] || { echo "missing $f: build the win32 preset first" >&2; exit 1; }
done
. "$ROOT/tools/wine-session.sh"
wine_session_start

# A hung case must not hang the run.
timeout 120 wine "$(wine_path "$driver")" "$(wine_path "$exe")" "$case"
