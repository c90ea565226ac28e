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
#
# WINE_SLOT, when set, is one of the places where cases run side by side:
# each slot has a prefix of its own per layout, with its own wineserver,
# cloned from the layout's. Under ctest the slot is the one of the "e2e"
# resource that the test was given (CTEST_RESOURCE_GROUP_0_E2E).
WINE_LAYOUT=${WINE_LAYOUT:-${WINE_DPI:-96}}
case $WINE_LAYOUT in
    dual)
        WINE_DPI=96
        WINE_BASE_PREFIX=$ROOT/build/wine-prefix-dual ;;
    96)
        WINE_DPI=96
        WINE_BASE_PREFIX=$ROOT/build/wine-prefix ;;
    *[!0-9]* | '')
        echo "unknown screen layout \"$WINE_LAYOUT\": a DPI or dual" >&2
        return 1 ;;
    *)
        WINE_DPI=$WINE_LAYOUT
        WINE_BASE_PREFIX=$ROOT/build/wine-prefix-dpi$WINE_DPI ;;
esac
if [ -z "${WINE_SLOT:-}" ] && [[ ${CTEST_RESOURCE_GROUP_0_E2E:-} =~ id:([0-9]+) ]]; then
    WINE_SLOT=${BASH_REMATCH[1]}
fi
# A prefix named from outside is used as it is: only a slot's own prefix,
# which this script names, is ever cloned or replaced.
WINE_SLOT_PREFIX=
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$WINE_BASE_PREFIX
    if [ -n "${WINE_SLOT:-}" ]; then
        WINE_SLOT_PREFIX=$WINE_BASE_PREFIX-slot$WINE_SLOT
        WINEPREFIX=$WINE_SLOT_PREFIX
    fi
fi
export WINEPREFIX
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

# Whether FILE is a 32-bit Windows program of the subsystem given (2, the
# GUI; 3, the console): MZ, the PE signature, the i386 machine, PE32's
# optional header and that subsystem. Wine would take anything else for a
# DOS program and fail far from the cause.
wine_check_exe() {   # wine_check_exe FILE SUBSYSTEM
    local f=$1 pe
    if [ ! -f "$f" ]; then
        echo "missing $f: cmake --build --preset host builds it; if it did not, that build's output says why" >&2
        return 1
    fi
    if [ "$(head -c 2 "$f")" = MZ ] && pe=$(od -An -tu4 -j60 -N4 "$f" | tr -d ' ') && [ -n "$pe" ] &&
            [ "$(od -An -tx1 -j"$pe" -N6 "$f" | tr -d ' \n')" = 504500004c01 ] &&
            [ "$(od -An -tx2 -j$((pe + 24)) -N2 "$f" | tr -d ' ')" = 010b ] &&
            [ "$(od -An -tu2 -j$((pe + 92)) -N2 "$f" | tr -d ' ')" = "$2" ]; then
        return 0
    fi
    local kind="the Windows GUI"
    [ "$2" != 3 ] || kind="the Windows console"
    echo "$f is not a 32-bit program for $kind (a build cut short?). Make does not link it again while" \
         "it is newer than its objects: delete it, then build again with cmake --build --preset host" >&2
    return 1
}

# Whether the prefix is one of this project's, under build/, rather than one
# named from outside, whose server and folders are left to their owner.
wine_prefix_ours() {
    case $WINEPREFIX in "$ROOT"/build/*) return 0 ;; esac
    return 1
}

# Polls until the process is gone, for at most SECONDS; fails if it is not.
wait_gone() {   # wait_gone PID SECONDS
    local deadline=$((SECONDS + $2))
    while kill -0 "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# Gives a process asked to end 10 s to do so, then ends it by force.
end_within() {   # end_within PID
    wait_gone "$1" 10 || { kill -KILL "$1" 2>/dev/null || true; wait_gone "$1" 5 || true; }
}

# The wineserver of this prefix, found by the folder it works in, which
# Wine names after the prefix's device and inode (server-DEV-INODE in
# hexadecimal). Asking by that folder, not by a command's name, finds the
# server of whichever Wine started it, wherever its package installs it.
wine_server_folder() {
    echo "server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
}

wine_server_pid() {
    local dir pid
    [ -d "$WINEPREFIX" ] || return 1
    dir=$(wine_server_folder)
    # One look at every process's folder, not a readlink each.
    pid=$(find /proc/[0-9]*/cwd -maxdepth 0 -lname "*/$dir" -printf '%h\n' 2>/dev/null | head -n 1) || true
    [ -n "$pid" ] || return 1
    echo "${pid#/proc/}"
}

# Once the server has ended, its folder (the socket and the prefix's lock)
# goes too, and the folder Wine made for it, if that is left empty.
wine_server_clean() {   # wine_server_clean SERVER-FOLDER
    [ -n "$1" ] || return 0
    case $(basename "$1") in server-*) rm -rf "$1"; rmdir "$(dirname "$1")" 2>/dev/null || true ;; esac
}

# Waits, for at most SECONDS, until this prefix's wineserver has ended by
# itself (it lingers a few seconds after its last program).
wine_server_wait() {   # wine_server_wait SECONDS
    local pid dir
    pid=$(wine_server_pid) || return 0
    dir=$(readlink "/proc/$pid/cwd" 2>/dev/null) || dir=
    wait_gone "$pid" "$1" || { echo "the wineserver of $WINEPREFIX still runs after $1 s" >&2; return 1; }
    wine_server_clean "$dir"
}

# Ends this prefix's wineserver and every program of it: the server's own
# -k, by the very binary that runs, then by force if that does not do. With
# no server running, a folder that one left for this prefix (its own was
# killed outright) is cleared.
wine_server_kill() {
    local pid exe dir
    if ! pid=$(wine_server_pid); then
        [ -d "$WINEPREFIX" ] && wine_prefix_ours || return 0
        for dir in "${TMPDIR:-/tmp}"/wine-*/"$(wine_server_folder)" "${TMPDIR:-/tmp}/.wine-$(id -u)/$(wine_server_folder)"; do
            [ ! -d "$dir" ] || wine_server_clean "$dir"
        done
        return 0
    fi
    dir=$(readlink "/proc/$pid/cwd" 2>/dev/null) || dir=
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) && "$exe" -k 2>/dev/null || true
    end_within "$pid"
    wine_server_clean "$dir"
}

# One session a prefix at a time: a lock on PREFIX.lock (beside the
# prefix, in build/), held by a process of its own, so that nothing the
# session starts inherits it and could hold it past the session's end.
# A second session of the prefix, a second tools/run.sh say, waits 10 s
# for it (the sweep below holds a prefix for a moment), then is refused.
WINE_LOCK_PID=
wine_session_lock() {
    wine_prefix_ours || return 0
    local lock=$WINEPREFIX.lock held deadline=$((SECONDS + 20))
    held=$(mktemp)
    mkdir -p "$(dirname "$lock")"
    setpriv --pdeathsig KILL flock -w 10 -o -E 75 "$lock" \
        setpriv --pdeathsig KILL sh -c 'echo held >"$0"; exec sleep infinity' "$held" </dev/null >/dev/null 2>&1 &
    WINE_LOCK_PID=$!
    until [ -s "$held" ]; do
        if ! kill -0 "$WINE_LOCK_PID" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
            kill "$WINE_LOCK_PID" 2>/dev/null || true
            WINE_LOCK_PID=
            rm -f "$held"
            echo "The Wine prefix $WINEPREFIX is in use by another session (a case, tools/screenshot.sh" \
                 "or tools/run.sh); try again once it has ended." >&2
            return 1
        fi
        sleep 0.02
    done
    rm -f "$held"
}

wine_session_unlock() {
    if [ -n "$WINE_LOCK_PID" ]; then
        kill "$WINE_LOCK_PID" 2>/dev/null || true
        wait "$WINE_LOCK_PID" 2>/dev/null || true
        WINE_LOCK_PID=
    fi
}

# What sessions that were killed outright left of every prefix of ours not
# in use now: its wineserver and the server's folder in /tmp, its X
# folder, a clone left half made. Every run of the tests calls this at its
# start and its end, so that a killed run's leftovers go with the next.
wine_session_sweep() {
    local p
    for p in "$ROOT"/build/wine-prefix*; do
        case $p in *.x | *.lock | *.new) continue ;; esac
        [ -d "$p" ] || continue
        # Taken for the sweep's moment, so that no session starts meanwhile.
        (
            exec {sweep}>"$p.lock"
            flock -n "$sweep" || exit 0
            WINEPREFIX=$p
            wine_server_kill
            rm -rf "$p.x" "$p.new"
        )
    done
    # X folders of prefixes that are gone.
    for p in "$ROOT"/build/wine-prefix*.x; do
        [ -e "$p" ] && [ ! -d "${p%.x}" ] && rm -rf "$p"
    done
    return 0
}

wine_session_stop() {
    wine_server_kill
    if [ -n "$XSERVER_PID" ]; then
        kill "$XSERVER_PID" 2>/dev/null || true
        end_within "$XSERVER_PID"
        wait "$XSERVER_PID" 2>/dev/null || true
        XSERVER_PID=
    fi
    # The X server's own folder (its display pipe and log), checked gone:
    # a session that leaves anything behind fails.
    if [ -n "${XSERVER_DIR:-}" ]; then
        rm -rf "$XSERVER_DIR"
        if [ -e "$XSERVER_DIR" ]; then
            echo "left behind: $XSERVER_DIR" >&2
            return 1
        fi
        XSERVER_DIR=
    fi
    wine_session_unlock
}

# The X server picks a free display itself and writes its number once it is
# ready. One monitor: Xvfb. Two: Xorg with the dummy video driver, whose
# RandR outputs are real ones with places of their own, which is what Wine's
# X11 driver reads monitors from (Wine 10 ignores RandR 1.5 monitors made by
# xrandr --setmonitor, and puts Xinerama's non-primary screens at 0,0).
#
# The server ends with this script even when the script is killed outright
# (a test's timeout), by setpriv's parent-death signal. Xorg's wrapper is
# set-user-ID, which would drop that signal, so the server itself is run.
wine_session_start_x() {
    local fifo xorg=Xorg
    [ ! -x /usr/lib/xorg/Xorg ] || xorg=/usr/lib/xorg/Xorg
    # In build/, named for the prefix, which one session uses at a time: one
    # that was killed outright left its folder there, and this one clears it.
    XSERVER_DIR=$ROOT/build/$(basename "$WINEPREFIX").x
    rm -rf "$XSERVER_DIR"
    mkdir -p "$XSERVER_DIR"
    fifo=$XSERVER_DIR/displayfd
    mkfifo "$fifo"
    if [ "$WINE_LAYOUT" = dual ]; then
        # -noreset: the layout would go with the server's reset when its
        # last client leaves.
        setpriv --pdeathsig KILL "$xorg" -displayfd 3 -config "$ROOT/tools/xorg-dual.conf" -noreset \
            -nolisten tcp -novtswitch -sharevts -logfile "$XSERVER_DIR/Xorg.log" 3>"$fifo" >/dev/null 2>&1 &
    else
        setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${WINE_SCREEN}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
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

# The dummy driver's first two outputs side by side, WINE_SCREEN each: the
# primary on the right at W,0 and the other on the left at 0,0, which
# Windows places at -W,0. (tools/xorg-dual.conf makes room for the two.)
wine_session_two_monitors() {
    xrandr --addmode DUMMY1 "$WINE_SCREEN" &&
        xrandr --output DUMMY0 --mode "$WINE_SCREEN" --pos "${WINE_SCREEN%x*}x0" --primary \
               --output DUMMY1 --mode "$WINE_SCREEN" --pos 0x0 || {
        echo "xrandr could not lay out two monitors" >&2
        return 1
    }
    if [ "$(xrandr --listmonitors | head -n 1)" != "Monitors: 2" ]; then
        echo "the X server shows $(xrandr --listmonitors | head -n 1), want two monitors" >&2
        return 1
    fi
}

# Whether the prefix shows its layout: the DPI in the user's registry, and
# for a slot's clone, both registry files at least half the size of the
# layout prefix's (a deleted one is written afresh by Wine: a few KB in
# place of 1.6 MB, with nothing the prefix was made with).
wine_prefix_shows_layout() {   # wine_prefix_shows_layout PREFIX [LAYOUT-PREFIX]
    local f
    for f in user.reg system.reg; do
        [ -f "$1/$f" ] || return 1
        [ -z "${2:-}" ] || [ $(($(stat -c %s "$1/$f") * 2)) -ge "$(stat -c %s "$2/$f")" ] || return 1
    done
    grep -qi "^\"LogPixels\"=dword:$(printf %08x "$WINE_DPI")" "$1/user.reg"
}

# A slot's prefix, cloned from the layout's: hard links for the files Wine
# only reads, which are nearly all of it, and copies of its own of the
# registry, which the wineserver rewrites in place. It is current while it
# shares the layout prefix's ready marker (the same file, by hard link)
# and shows the layout.
wine_session_clone() {
    local base=$WINE_BASE_PREFIX f
    [ "$(stat -c %i "$base/.pigmento-ready")" != "$(stat -c %i "$WINEPREFIX/.pigmento-ready" 2>/dev/null)" ] ||
        ! wine_prefix_shows_layout "$WINEPREFIX" "$base" || return 0
    rm -rf "$WINEPREFIX" "$WINEPREFIX.new"
    cp -al "$base" "$WINEPREFIX.new"
    for f in "$base"/*.reg; do
        cp --remove-destination -p "$f" "$WINEPREFIX.new/"
    done
    mv "$WINEPREFIX.new" "$WINEPREFIX"
}

# The prefix is made once and kept. A Wine virtual desktop spares Wine the
# stalls it has on a bare X server whenever a top-level window hides; it
# always shows one monitor, so the dual layout goes without one and tells
# Wine's X11 driver instead not to wait for a window manager (Managed N).
# Wine takes the monitors and the primary from RandR by default.
wine_session_prefix() {
    if [ -n "$WINE_SLOT_PREFIX" ] && [ "$WINEPREFIX" = "$WINE_SLOT_PREFIX" ] &&
            [ -f "$WINE_BASE_PREFIX/.pigmento-ready" ]; then
        wine_session_clone
        return 0
    fi
    # A prefix of ours whose registry lost its layout is made again.
    if [ -f "$WINEPREFIX/.pigmento-ready" ] && wine_prefix_ours && ! wine_prefix_shows_layout "$WINEPREFIX"; then
        echo "The prefix $WINEPREFIX does not show its layout (its registry lost the DPI): made again" >&2
        rm -rf "$WINEPREFIX"
    fi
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
        wine_server_wait 30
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

# On the way out: the script's own status, or a failure if the clean-up failed.
wine_session_exit() {
    # The clean-up runs to its end, bounded by its own deadlines, whatever
    # signal comes meanwhile: cut short, it would leave the X server's folder.
    trap '' INT TERM HUP
    trap - EXIT
    # A file the script made for this session alone.
    [ -z "${WINE_SESSION_TEMP:-}" ] || rm -f "$WINE_SESSION_TEMP"
    wine_session_stop || exit 1
    exit "$1"
}

wine_session_start() {
    # Refused before anything is set up, so that the way out stops nothing
    # of the session that holds the prefix; an exit, whatever the caller's
    # errexit (which a caller's || would turn off).
    wine_session_lock || exit 1
    trap 'wine_session_exit $?' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    # A run of one of our prefixes that was killed outright leaves its server behind.
    if wine_prefix_ours; then wine_server_kill; fi
    wine_session_start_x
    wine_session_prefix
}
