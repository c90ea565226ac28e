#!/usr/bin/env bash
# Makes a layout's Wine prefix, in the session that tools/wine-session.sh
# starts for it with the new prefix at /prefix. What this file sets is part
# of the prefix's stamp: an edit here makes every layout's prefix again.
# A Wine virtual desktop spares Wine the stalls it has on a bare X server
# whenever a top-level window hides; it always shows one monitor, so the
# dual layout goes without one and tells Wine's X11 driver instead not to
# wait for a window manager (Managed N), and the user's display has
# neither. Wine takes the monitors and the primary from RandR by default.
set -euo pipefail
wineboot -i >/dev/null 2>&1 || true
# Wine's own fonts (Marlett draws the caption buttons), where this Wine does
# not find them by itself.
if [ -d /usr/share/wine/fonts ]; then
    cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
case $PIGMENTO_SESSION_LAYOUT in
    dual) wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ;;
    display) ;;
    *)
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$PIGMENTO_SESSION_SCREEN" /f >/dev/null 2>&1 ;;
esac
# The screen's DPI, read by every program started after this.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$PIGMENTO_SESSION_DPI" /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$PIGMENTO_SESSION_DPI" /f >/dev/null 2>&1
if [ "$PIGMENTO_SESSION_LAYOUT" = dual ] &&
        ! grep -q 'REG_SZ *N' <<<"$(wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed 2>/dev/null)"; then
    echo "Wine did not take the setting for two monitors" >&2
    exit 1
fi
# The server writes the registry to the prefix when it ends, which it does
# a few seconds after its last program; the box's end would not wait.
timeout 30 wineserver -w
