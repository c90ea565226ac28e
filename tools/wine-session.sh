# Sourced by the scripts that run Pigmento under Wine. Starts a private Xvfb
# on a free display and prepares a Wine prefix under build/, and stops just
# those again on exit. Needs ROOT set to the project's top folder.

WINE_SCREEN=${WINE_SCREEN:-1024x768}
# The screen's DPI. Each DPI has its own prefix: the setting lives in the
# prefix's registry, and prefixes made at different DPIs share nothing.
WINE_DPI=${WINE_DPI:-96}
if [ "$WINE_DPI" = 96 ]; then
    export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wine-prefix}
else
    export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wine-prefix-dpi$WINE_DPI}
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
XVFB_PID=

# The Windows name of a file, through Wine's Z: drive for the root.
wine_path() {
    local p
    p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    echo "Z:${p//\//\\}"
}

wine_session_stop() {
    if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# Xvfb picks a free display itself and writes its number once it is ready.
wine_session_start_xvfb() {
    local fifo dir
    dir=$(mktemp -d)
    fifo=$dir/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${WINE_SCREEN}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local num
    if ! read -r -t 20 num <"$fifo"; then
        rm -rf "$dir"
        echo "Xvfb did not start within 20 s" >&2
        return 1
    fi
    rm -rf "$dir"
    export DISPLAY=:$num
}

# The prefix is made once and kept. A Wine virtual desktop spares Wine the
# stalls it has on a bare X server whenever a top-level window hides.
wine_session_prefix() {
    if [ ! -f "$WINEPREFIX/.pigmento-ready" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        # Wine's own fonts (Marlett draws the caption buttons), where this
        # Wine does not find them by itself.
        if [ -d /usr/share/wine/fonts ]; then
            cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
        fi
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$WINE_SCREEN" /f >/dev/null 2>&1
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
        touch "$WINEPREFIX/.pigmento-ready"
    fi
}

wine_session_start() {
    trap wine_session_stop EXIT
    wine_session_start_xvfb
    wine_session_prefix
}
