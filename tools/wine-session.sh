#!/usr/bin/env bash
# The one way into a Wine session: runs COMMAND under Wine on a layout's
# screen, in a bubblewrap box of its own, which the kernel isolates and
# clears:
#   - its own process tree (the box ends with the process that started
#     this script, and everything in it ends with the box);
#   - its own /tmp and /dev/shm, where Wine's server folder and the X
#     socket live and die;
#   - its own network, so that its X server's abstract socket is its own and
#     every box has display :0;
#   - the layout's Wine prefix at /prefix, seen through an overlay whose
#     writes vanish with the box.
# Nothing a session makes outlives it, so there is nothing to sweep, lock
# or clean up.
#
#   tools/wine-session.sh LAYOUT [--bind PATH]... [--exe FILE gui|console]... -- COMMAND [ARG]...
#   tools/wine-session.sh LAYOUT --prepare   only make the layout's prefix
#   tools/wine-session.sh LAYOUT --check     only say whether LAYOUT is one
# --exe binds FILE once it is found to be a whole 32-bit Windows program of
# that subsystem (the tools preset's pigmento-exe-check), and else stops.
#
# A layout is the screen the programs see, and has a prefix of its own:
#   96, 144, ...  one 1024x768 monitor at that DPI (1 to 999), in a Wine
#                 virtual desktop
#   dual          two 1024x768 monitors at 96 DPI, the primary on the right,
#                 so the left one has negative coordinates (x -1024..-1)
#   display       the user's own X display (DISPLAY), at 96 DPI
# Each prefix is made once, under a lock of its own, and only read
# afterwards. The box sees the host's files but for /tmp, which is its
# own: the checkout and each PATH bound are seen there as they are.
# COMMAND finds DISPLAY, WINEPREFIX and WINESERVER set, and the layout in
# PIGMENTO_SESSION_LAYOUT, PIGMENTO_SESSION_DPI and PIGMENTO_SESSION_SCREEN;
# the session ends with its status.
[ -n "${BASH_VERSION:-}" ] || { echo "tools/wine-session.sh: run it with bash" >&2; exit 2; }
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
SCREEN=1024x768
. "$ROOT/tools/full-disk.sh"
. "$ROOT/tools/deadlines.sh"

usage() {   # usage MISTAKE
    echo "tools/wine-session.sh: $1" >&2
    echo "usage: tools/wine-session.sh LAYOUT [--bind PATH]... [--exe FILE gui|console]... -- COMMAND [ARG]... | LAYOUT --prepare | LAYOUT --check" >&2
    exit 2
}

# The layouts: sets LAYOUT, DPI and PREFIX, or says what a layout is.
layout() {   # layout NAME
    case $1 in
        dual | display) DPI=96 ;;
        [1-9] | [1-9][0-9] | [1-9][0-9][0-9]) DPI=$1 ;;
        *) echo "unknown screen layout \"$1\": a DPI (96, 144, ...), dual or display" >&2; return 1 ;;
    esac
    LAYOUT=$1
    PREFIX=$ROOT/build/wine-layouts/$1
}

# Wine's server, wherever this Wine's packaging puts it: on PATH (Debian 12
# and 13), or only beside Wine's loader (unstable's Wine keeps it off PATH).
wine_server() {
    local s
    for s in "$(command -v wineserver 2>/dev/null)" /usr/lib/wine/wineserver /usr/lib/wine/wineserver32 \
             /usr/lib/i386-linux-gnu/wine/wineserver /usr/lib/x86_64-linux-gnu/wine/wineserver; do
        [ -z "$s" ] || [ ! -x "$s" ] || { echo "$s"; return 0; }
    done
    echo "Wine's server (wineserver) is neither on PATH nor beside Wine in /usr/lib: is Wine installed?" >&2
    return 1
}

# ---- in the box: its X server, then COMMAND ------------------------------------------

# One monitor: Xvfb. Two: Xorg with the dummy video driver, whose RandR
# outputs are real ones with places of their own, which is what Wine's X11
# driver reads monitors from (Wine 10 ignores RandR 1.5 monitors made by
# xrandr --setmonitor, and puts Xinerama's non-primary screens at 0,0).
# Nothing here stops what it starts: the box's end does.
if [ "${1:-}" = --in-box ]; then
    # Only bwrap starts it so, in the box it made for the layout.
    [ $# -ge 4 ] && [ "${PIGMENTO_SESSION_BOX:-}" = "$2" ] && [ "$3" = -- ] ||
        usage "--in-box is how the box starts its first program, not an option"
    layout "$2"
    shift 3
    export WINEDEBUG=${WINEDEBUG:--all} WINEPREFIX=/prefix
    # What Wine's first boot writes for the desktop (menus, file types)
    # goes where XDG's folders say: the box's, not the user's home.
    export XDG_CONFIG_HOME=/tmp/.config XDG_DATA_HOME=/tmp/.local/share XDG_CACHE_HOME=/tmp/.cache
    export PIGMENTO_SESSION_LAYOUT=$LAYOUT PIGMENTO_SESSION_DPI=$DPI PIGMENTO_SESSION_SCREEN=$SCREEN
    # wineserver on the box's PATH, whatever the packaging (the prefix's
    # maker waits for it to write the registry), and named to Wine.
    mkdir -p /tmp/.box-bin
    WINESERVER=$(wine_server)
    ln -sf "$WINESERVER" /tmp/.box-bin/wineserver
    export WINESERVER PATH=/tmp/.box-bin:$PATH
    # No Mono or Gecko installer prompts while a prefix is made.
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
    if [ "$LAYOUT" != display ]; then
        mkdir -p -m 1777 /tmp/.X11-unix
        mkfifo /tmp/x-ready
        if [ "$LAYOUT" = dual ]; then
            # The server itself: Xorg's set-user-ID wrapper is not wanted in a
            # box. -noreset: the layout would go with the server's reset when
            # its last client leaves. Its log goes where the box keeps it:
            # /var/log as root, else XDG_DATA_HOME's xorg/.
            xorg=Xorg
            [ ! -x /usr/lib/xorg/Xorg ] || xorg=/usr/lib/xorg/Xorg
            XDG_DATA_HOME=/tmp "$xorg" :0 -displayfd 3 -config "$ROOT/tools/xorg-dual.conf" -noreset \
                -nolisten tcp -novtswitch -sharevts 3>/tmp/x-ready >/tmp/x.log 2>&1 &
        else
            Xvfb :0 -displayfd 3 -screen 0 "${SCREEN}x24" -nolisten tcp 3>/tmp/x-ready >/tmp/x.log 2>&1 &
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
            grep -hE '^\(EE\)' /var/log/Xorg.*.log /tmp/xorg/Xorg.*.log 2>/dev/null >&2 || true
            exit 1
        fi
        export DISPLAY=:0
        if [ "$LAYOUT" = dual ]; then
            # The dummy driver's first two outputs side by side: the primary on
            # the right at W,0 and the other on the left at 0,0, which Windows
            # places at -W,0. (tools/xorg-dual.conf makes room for the two.)
            xrandr --addmode DUMMY1 "$SCREEN" &&
                xrandr --output DUMMY0 --mode "$SCREEN" --pos "${SCREEN%x*}x0" --primary \
                       --output DUMMY1 --mode "$SCREEN" --pos 0x0 || {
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
fi

# ---- outside: the layout, the prefix and the box -----------------------------------

[ $# -ge 1 ] || usage "want a layout"
if [ "${2:-}" = --check ] && [ $# -eq 2 ]; then
    layout "$1" || exit 2
    exit 0
fi
layout "$1" 2>/dev/null || usage "$(layout "$1" 2>&1)"
shift
binds=("$ROOT")
prepare=0
while [ $# -gt 0 ]; do
    case $1 in
        --prepare) [ $# -eq 1 ] || usage "--prepare takes nothing after it"
            prepare=1 ;;
        --bind) [ $# -ge 2 ] || usage "--bind needs a path"
            [ -e "$2" ] || usage "--bind $2: no such file or folder"
            binds+=("$(realpath "$2")")
            shift ;;
        --exe) [ $# -ge 3 ] && [[ $3 == gui || $3 == console ]] || usage "--exe needs a file and gui or console"
            # Whole, before Wine is given it: Wine takes a file without the
            # PE headers for a DOS program, and fails one cut short after
            # them with error 193, both far from the cause.
            check=$ROOT/build/tools/pigmento-exe-check
            if [ ! -x "$check" ]; then
                echo "missing $check, which checks an exe before Wine is given it: cmake --build --preset tools builds it" >&2
                exit 1
            fi
            "$check" "$2" "$3"
            binds+=("$(realpath "$2")")
            shift 2 ;;
        --) shift; break ;;
        *) usage "$1: want --bind PATH, --exe FILE gui|console, --prepare or -- COMMAND" ;;
    esac
    shift
done
[ $prepare -eq 1 ] || [ $# -gt 0 ] || usage "want -- COMMAND"

# A test that starts a session, or makes or checks a prefix, carries the
# label wine, which the fault replay goes by: under the host test preset,
# any other is refused.
if [ "${PIGMENTO_UNDER_CTEST:-}" = 1 ] && [ "${PIGMENTO_WINE_LABEL:-}" != wine ]; then
    echo "This ctest test starts a Wine session but has no label wine: add it with" \
         "pigmento_wine_test() where the test is added (tests/CMakeLists.txt)" >&2
    exit 1
fi

# What a session adds to the box (tools/box.sh), as bwrap's arguments, for
# COMMAND with the prefix at /prefix: an overlay of the layout's, or, to
# make one, MAKING itself.
box() {   # box [MAKING]
    args=()
    local d
    for d in "${binds[@]}"; do args+=(--bind "$d" "$d"); done
    # The X server compiles its keymap into a file named for its display,
    # in /var/lib/xkb when it runs as root: every box has display :0.
    [ ! -d /var/lib/xkb ] || args+=(--tmpfs /var/lib/xkb)
    # And its log, as root, into /var/log, which is the box's own too.
    [ ! -d /var/log ] || args+=(--tmpfs /var/log)
    if [ "$LAYOUT" = display ]; then
        # The user's X server, through its socket folder (a display over
        # TCP has none) and authority file, in the host's network.
        [ ! -d /tmp/.X11-unix ] || args+=(--ro-bind /tmp/.X11-unix /tmp/.X11-unix)
        [ ! -f "${XAUTHORITY:-}" ] || args+=(--ro-bind "$XAUTHORITY" "$XAUTHORITY")
    else
        args+=(--unshare-net)
    fi
    if [ -n "${1:-}" ]; then
        args+=(--bind "$1" /prefix)
    else
        args+=(--overlay-src "$PREFIX" --tmp-overlay /prefix)
    fi
    # The box takes TMPDIR away: a folder under the host's /tmp is not in
    # it, and Wine 10's wineboot crashes when TMPDIR is set even to /tmp.
    args+=(--setenv PIGMENTO_SESSION_BOX "$LAYOUT")
}

# The stamp of a layout's prefix: what made it. A prefix whose stamp is not
# this one was made by another Wine or by other settings.
stamp() {
    echo "$(bash "$ROOT/tools/wine-version.sh") layout $LAYOUT screen $SCREEN" \
         "settings $(sha256sum <"$ROOT/tools/wine-layout.sh" | cut -c 1-16)"
}

# Whether prefix P is whole and made as this layout makes it now: its
# stamp, and the DPI in its registry (a registry deleted or cut short is
# written afresh by Wine, without it).
current() {   # current P STAMP
    [ "$(cat "$1/.pigmento-layout" 2>/dev/null)" = "$2" ] && [ -s "$1/system.reg" ] &&
        grep -qi "^\"LogPixels\"=dword:$(printf %08x "$DPI")" "$1/user.reg" 2>/dev/null
}

# Makes the layout's prefix if it is missing, was made otherwise or is
# damaged: by tools/wine-layout.sh in a session of its own, into a new
# folder that takes the place of the old once whole. One maker of a layout
# at a time, under the lock beside its prefix (the layouts are made side by
# side); a session that finds its prefix current waits only for the check.
make_prefix() {
    local now lock said status=0 p=$PREFIX
    now=$(stamp)
    mkdir -p "$(dirname "$p")"
    exec {lock}>"$p.lock"
    if ! flock -w "$PIGMENTO_PREFIX_WAIT" "$lock"; then
        exec {lock}>&-
        echo "The Wine prefix $p was being made for $PIGMENTO_PREFIX_WAIT s by another session; try again" >&2
        return 1
    fi
    if ! current "$p" "$now"; then
        [ ! -e "$p" ] ||
            echo "The Wine prefix $p is damaged or was made by another Wine or other settings: made again" >&2
        rm -rf "$p.new" "$p.old"
        mkdir -p "$p.new"
        box "$p.new"
        bash "$ROOT/tools/box.sh" "${args[@]}" -- bash "$ROOT/tools/wine-session.sh" --in-box "$LAYOUT" -- \
            bash "$ROOT/tools/wine-layout.sh" >"$p.log" 2>&1 || status=$?
        [ $status -ne 0 ] || echo "$now" >"$p.new/.pigmento-layout" || status=$?
        if [ $status -eq 0 ] && current "$p.new" "$now"; then
            [ ! -e "$p" ] || mv "$p" "$p.old"
            mv "$p.new" "$p"
            rm -rf "$p.old" "$p.log"
        elif said=$(full_disk_says "$(dirname "$p")"); then
            # Its unfinished prefix stays until the next try, which starts by
            # removing it: the layouts are made side by side, and a maker
            # that freed its room at once would let the others, which the
            # same full disk stopped, find room and blame Wine.
            echo "Wine could not make the prefix $p for the $LAYOUT layout: $said" \
                 "(the next session removes the unfinished prefix first)" >&2
            status=1
        else
            cat "$p.log" >&2
            echo "Wine could not make the prefix $p for the $LAYOUT layout (status $status)." \
                 "The next session tries again; rm -rf $(dirname "$p") starts all layouts afresh" >&2
            rm -rf "$p.new"
            status=1
        fi
    fi
    exec {lock}>&-
    return $status
}

make_prefix
[ $prepare -eq 0 ] || exit 0
# The box takes this script's place, so that whatever ends the process
# that started it ends the box.
box
exec bash "$ROOT/tools/box.sh" "${args[@]}" -- bash "$ROOT/tools/wine-session.sh" --in-box "$LAYOUT" -- "$@"
