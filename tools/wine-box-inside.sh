#!/usr/bin/env bash
# The first program of a Wine box (tools/wine-box.sh): starts the box's own
# X server on display :0, then runs COMMAND there with the box's prefix.
# One monitor: Xvfb. Two: Xorg with the dummy video driver, whose RandR
# outputs are real ones with places of their own, which is what Wine's X11
# driver reads monitors from (Wine 10 ignores RandR 1.5 monitors made by
# xrandr --setmonitor, and puts Xinerama's non-primary screens at 0,0).
# Nothing here stops what it starts: the box's end does.
#   wine-box-inside.sh COMMAND...
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/tools/wine-box.sh"
wine_box_layout "$PIGMENTO_IN_BOX"
export WINEDEBUG=${WINEDEBUG:--all}
# wineserver on the box's PATH, whatever the packaging (the scripts wait
# for it to write the registry), and named to Wine.
mkdir -p /tmp/.box-bin
WINESERVER=$(wine_server)
ln -sf "$WINESERVER" /tmp/.box-bin/wineserver
export WINESERVER PATH=/tmp/.box-bin:$PATH
# No Mono or Gecko installer prompts while a prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ "$WINE_LAYOUT" != display ]; then
    mkdir -p -m 1777 /tmp/.X11-unix
    mkfifo /tmp/x-ready
    if [ "$WINE_LAYOUT" = dual ]; then
        # The server itself: Xorg's set-user-ID wrapper is not wanted in a
        # box. -noreset: the layout would go with the server's reset when
        # its last client leaves. Its log, where a user may not name one,
        # goes to the box's /tmp as well.
        xorg=Xorg
        [ ! -x /usr/lib/xorg/Xorg ] || xorg=/usr/lib/xorg/Xorg
        log=(-logfile /tmp/Xorg.log)
        [ "$(id -u)" -eq 0 ] || log=()
        XDG_DATA_HOME=/tmp "$xorg" :0 -displayfd 3 -config "$ROOT/tools/xorg-dual.conf" -noreset \
            -nolisten tcp -novtswitch -sharevts "${log[@]}" 3>/tmp/x-ready >/tmp/x.log 2>&1 &
    else
        Xvfb :0 -displayfd 3 -screen 0 "${WINE_SCREEN}x24" -nolisten tcp 3>/tmp/x-ready >/tmp/x.log 2>&1 &
    fi
    # The server writes its display's number once it is ready, and the
    # pipe ends at once if it fails.
    ready=0
    read -r -t 20 _ </tmp/x-ready || ready=$?
    if [ $ready -ne 0 ]; then
        # read's status is past 128 when its time ran out.
        if [ $ready -gt 128 ]; then
            echo "the X server did not start within 20 s" >&2
        else
            echo "the X server failed to start:" >&2
        fi
        cat /tmp/x.log >&2
        grep -hE '^\(EE\)' /tmp/Xorg.log /tmp/xorg/Xorg.0.log 2>/dev/null >&2 || true
        exit 1
    fi
    export DISPLAY=:0
    if [ "$WINE_LAYOUT" = dual ]; then
        # The dummy driver's first two outputs side by side: the primary on
        # the right at W,0 and the other on the left at 0,0, which Windows
        # places at -W,0. (tools/xorg-dual.conf makes room for the two.)
        xrandr --addmode DUMMY1 "$WINE_SCREEN" &&
            xrandr --output DUMMY0 --mode "$WINE_SCREEN" --pos "${WINE_SCREEN%x*}x0" --primary \
                   --output DUMMY1 --mode "$WINE_SCREEN" --pos 0x0 || {
            echo "xrandr could not lay out two monitors" >&2
            exit 1
        }
        monitors=$(xrandr --listmonitors | awk 'NR == 1')
        if [ "$monitors" != "Monitors: 2" ]; then
            echo "the X server shows $monitors, want two monitors" >&2
            exit 1
        fi
    fi
fi
exec "$@"
