# Sourced by the scripts that run Pigmento under Wine. Starts a private X server
# on a free display and prepares a Wine prefix under build/, and stops just
# those again on exit. Needs ROOT set to the project's top folder.
#
# WINE_LAYOUT is the screen the programs see:
#   96, 144, ...  one 1024x768 monitor at that DPI, in a Wine virtual desktop
#   dual          two 1024x768 monitors at 96 DPI, the primary on the right,
#                 so the left one has negative coordinates (x -1024..-1)
# Each layout has its own prefix: the settings live in the prefix's
# registry, and prefixes made for different layouts share nothing.
WINE_LAYOUT=${WINE_LAYOUT:-${WINE_DPI:-96}}
case $WINE_LAYOUT in
    dual)
        WINE_DPI=96
        export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wine-prefix-dual} ;;
    96)
        WINE_DPI=96
        export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wine-prefix} ;;
    *[!0-9]* | '')
        echo "unknown screen layout \"$WINE_LAYOUT\": a DPI or dual" >&2
        return 1 ;;
    *)
        WINE_DPI=$WINE_LAYOUT
        export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wine-prefix-dpi$WINE_DPI} ;;
esac
WINE_SCREEN=${WINE_SCREEN:-1024x768}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
XSERVER_PID=

# The Windows name of a file, through Wine's Z: drive for the root.
wine_path() {
    local p
    p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    echo "Z:${p//\//\\}"
}

wine_session_stop() {
    if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    if [ -n "$XSERVER_PID" ]; then
        kill "$XSERVER_PID" 2>/dev/null || true
        wait "$XSERVER_PID" 2>/dev/null || true
        XSERVER_PID=
    fi
    if [ -n "${XSERVER_DIR:-}" ]; then
        rm -rf "$XSERVER_DIR"
        XSERVER_DIR=
    fi
}

# The X server picks a free display itself and writes its number once it is
# ready. One monitor: Xvfb. Two: Xorg with the dummy video driver, whose
# RandR outputs are real ones with places of their own, which is what Wine's
# X11 driver reads monitors from (Wine 10 ignores RandR 1.5 monitors made by
# xrandr --setmonitor, and puts Xinerama's non-primary screens at 0,0).
wine_session_start_x() {
    local fifo
    XSERVER_DIR=$(mktemp -d)
    fifo=$XSERVER_DIR/displayfd
    mkfifo "$fifo"
    if [ "$WINE_LAYOUT" = dual ]; then
        # -noreset: the layout would go with the server's reset when its
        # last client leaves.
        Xorg -displayfd 3 -config "$ROOT/tools/xorg-dual.conf" -noreset -nolisten tcp -novtswitch -sharevts \
            -logfile "$XSERVER_DIR/Xorg.log" 3>"$fifo" >/dev/null 2>&1 &
    else
        Xvfb -displayfd 3 -screen 0 "${WINE_SCREEN}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    fi
    XSERVER_PID=$!
    local num
    if ! read -r -t 20 num <"$fifo"; then
        echo "the X server did not start within 20 s" >&2
        [ ! -f "$XSERVER_DIR/Xorg.log" ] || grep -E '^\(EE\)' "$XSERVER_DIR/Xorg.log" >&2 || true
        return 1
    fi
    export DISPLAY=:$num
    if [ "$WINE_LAYOUT" = dual ]; then
        wine_session_two_monitors
    fi
}

# The dummy driver's first two outputs side by side, 1024x768 each: the
# primary on the right at 1024,0 and the other on the left at 0,0, which
# Windows places at -1024,0.
wine_session_two_monitors() {
    xrandr --addmode DUMMY1 1024x768 &&
        xrandr --output DUMMY0 --mode 1024x768 --pos 1024x0 --primary \
               --output DUMMY1 --mode 1024x768 --pos 0x0 || {
        echo "xrandr could not lay out two monitors" >&2
        return 1
    }
    if [ "$(xrandr --listmonitors | head -n 1)" != "Monitors: 2" ]; then
        echo "the X server shows $(xrandr --listmonitors | head -n 1), want two monitors" >&2
        return 1
    fi
}

# The prefix is made once and kept. A Wine virtual desktop spares Wine the
# stalls it has on a bare X server whenever a top-level window hides; it
# always shows one monitor, so the dual layout goes without one and tells
# Wine's X11 driver instead not to wait for a window manager (Managed N).
# Wine takes the monitors and the primary from RandR by default.
wine_session_prefix() {
    if [ ! -f "$WINEPREFIX/.pigmento-ready" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        # Wine's own fonts (Marlett draws the caption buttons), where this
        # Wine does not find them by itself.
        if [ -d /usr/share/wine/fonts ]; then
            cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
        fi
        if [ "$WINE_LAYOUT" = dual ]; then
            local key='HKCU\Software\Wine\X11 Driver'
            wine reg add "$key" /v Managed /d N /f >/dev/null 2>&1
        else
            wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
            wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$WINE_SCREEN" /f >/dev/null 2>&1
        fi
        # The screen's DPI, read by every program started after this.
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$WINE_DPI" /f >/dev/null 2>&1
        wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
            /v LogPixels /t REG_DWORD /d "$WINE_DPI" /f >/dev/null 2>&1
        wineserver -w
        if ! wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels 2>/dev/null | tr -d '\r' |
                grep -qiE "LogPixels +REG_DWORD +0x$(printf %x "$WINE_DPI")\$"; then
            echo "Wine could not make the prefix $WINEPREFIX at $WINE_DPI DPI" >&2
            return 1
        fi
        if [ "$WINE_LAYOUT" = dual ] &&
                ! wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed 2>/dev/null | grep -q 'REG_SZ *N'; then
            echo "Wine could not make the prefix $WINEPREFIX for two monitors" >&2
            return 1
        fi
        touch "$WINEPREFIX/.pigmento-ready"
    fi
}

wine_session_start() {
    trap wine_session_stop EXIT
    wine_session_start_x
    wine_session_prefix
}
