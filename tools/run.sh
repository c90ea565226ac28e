#!/usr/bin/env bash
# Installs what is missing, builds Pigmento.exe and runs it under Wine, in a
# box of its own. With a display, the window opens there; without one, the
# program runs on a virtual display for a few seconds and a screenshot of it
# is saved.
[ -n "${BASH_VERSION:-}" ] || { echo "tools/run.sh: run it with bash: bash tools/run.sh" >&2; exit 2; }
set -euo pipefail
# Through a link from another folder, the checkout is where the script is.
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$ROOT"
if [ $# -gt 0 ]; then
    echo "tools/run.sh: $1: it takes no arguments; it runs the build/win32/Pigmento.exe that it builds" >&2
    echo "usage: tools/run.sh" >&2
    exit 2
fi
bash tools/setup.sh
. tools/jobs.sh
jobs_from
# The program, and the native check that it is whole before Wine is given it.
for preset in tools win32; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset -j "$JOBS" >/dev/null
done

# A display named but not there: Wine would fail quietly (its own message
# goes with WINEDEBUG=-all), so the picture is taken on a virtual one.
if [ -n "${DISPLAY:-}" ] && ! xset -display "$DISPLAY" q >/dev/null 2>&1; then
    echo "The display $DISPLAY cannot be opened: using a virtual display instead."
    unset DISPLAY
fi

if [ -n "${DISPLAY:-}" ]; then
    # A prefix of its own, without the tests' virtual desktop.
    exec bash tools/wine-session.sh display --exe "$ROOT/build/win32/Pigmento.exe" gui -- \
        bash -c 'status=0; wine "$0" || status=$?; echo "Pigmento exit status: $status"' "$ROOT/build/win32/Pigmento.exe"
fi
echo "No display: running Pigmento on a virtual display for a picture."
exec bash tools/screenshot.sh "$ROOT/build/screenshot.png"
