# Sourced by the scripts that run Pigmento under Wine. Every Wine session
# runs in a bubblewrap box of its own, which the kernel isolates and clears:
#   - its own process tree (the box ends with the process that started
#     bwrap, and everything in it ends with the box);
#   - its own /tmp and /dev/shm, where Wine's server folder and the X
#     socket live and die;
#   - its own network, so that its X server's abstract socket is its own and
#     every box has display :0;
#   - the layout's Wine prefix at /prefix, seen through an overlay whose
#     writes vanish with the box.
# Nothing a session makes outlives it, so there is nothing to sweep, lock
# or clean up. Needs ROOT set to the project's top folder.
#
# A layout is the screen the programs see, and has a prefix of its own:
#   96, 144, ...  one 1024x768 monitor at that DPI, in a Wine virtual desktop
#   dual          two 1024x768 monitors at 96 DPI, the primary on the right,
#                 so the left one has negative coordinates (x -1024..-1)
#   display       the user's own X display (DISPLAY), at 96 DPI
# Each prefix is made once, under a lock of its own, and only read afterwards.

WINE_SCREEN=1024x768
. "$(dirname "${BASH_SOURCE[0]}")/full-disk.sh"

# Sets WINE_LAYOUT, WINE_LAYOUT_DPI and WINE_LAYOUT_PREFIX for LAYOUT.
wine_box_layout() {   # wine_box_layout LAYOUT
    case $1 in
        dual | display) WINE_LAYOUT_DPI=96 ;;
        [1-9] | [1-9][0-9] | [1-9][0-9][0-9]) WINE_LAYOUT_DPI=$1 ;;
        *) echo "unknown screen layout \"$1\": a DPI (96, 144, ...), dual or display" >&2; return 1 ;;
    esac
    WINE_LAYOUT=$1
    WINE_LAYOUT_PREFIX=$ROOT/build/wine-layouts/$1
}

# Polls until COMMAND succeeds, for at most SECONDS; fails if it never does.
# Timed in microseconds: bash's SECONDS counts whole seconds, so a deadline
# from it passed up to a second early.
wait_until() {   # wait_until SECONDS COMMAND...
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME//[!0-9]/}" -lt $deadline ] || return 1
        sleep 0.05
    done
}

# Wine's server, wherever this Wine's packaging puts it: on PATH (Debian 12
# and 13), or only beside Wine's loader (unstable's Wine keeps it off PATH).
# The one place that looks for it: a box puts what it finds on its PATH.
wine_server() {
    local s
    for s in "$(command -v wineserver 2>/dev/null)" /usr/lib/wine/wineserver /usr/lib/wine/wineserver32 \
             /usr/lib/i386-linux-gnu/wine/wineserver /usr/lib/x86_64-linux-gnu/wine/wineserver; do
        [ -z "$s" ] || [ ! -x "$s" ] || { echo "$s"; return 0; }
    done
    echo "Wine's server (wineserver) is neither on PATH nor beside Wine in /usr/lib: is Wine installed?" >&2
    return 1
}

# The Windows name of a file, through Wine's Z: drive for the root.
wine_path() {
    local p
    p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    echo "Z:${p//\//\\}"
}

# FILE's unsigned little-endian number of BYTES (2 or 4) at OFFSET.
pe_number() {   # pe_number FILE OFFSET BYTES
    od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '
}

# Whether FILE is a whole 32-bit Windows program of the subsystem given (2,
# the GUI; 3, the console): MZ, the PE signature, the i386 machine, PE32's
# optional header, that subsystem, and every section's data inside the
# file. Wine would take a file without the headers for a DOS program, and
# one cut short after them fails with error 193: both far from the cause.
wine_check_exe() {   # wine_check_exe FILE SUBSYSTEM
    local f=$1 pe size n table i end=0 last
    if [ ! -f "$f" ]; then
        echo "missing $f: cmake --build --preset host builds it; if it did not, that build's output says why" >&2
        return 1
    fi
    size=$(stat -c %s "$f")
    if [ "$(head -c 2 "$f")" = MZ ] && pe=$(pe_number "$f" 60 4) && [ -n "$pe" ] &&
            [ "$(od -An -tx1 -j"$pe" -N6 "$f" | tr -d ' \n')" = 504500004c01 ] &&
            [ "$(od -An -tx2 -j$((pe + 24)) -N2 "$f" | tr -d ' ')" = 010b ] &&
            [ "$(pe_number "$f" $((pe + 92)) 2)" = "$2" ]; then
        n=$(pe_number "$f" $((pe + 6)) 2)
        table=$((pe + 24 + $(pe_number "$f" $((pe + 20)) 2)))
        end=$((table + 40 * n))
        for ((i = 0; i < n && end <= size; i++)); do
            last=$(($(pe_number "$f" $((table + 40 * i + 20)) 4) + $(pe_number "$f" $((table + 40 * i + 16)) 4)))
            [ $last -le $end ] || end=$last
        done
        [ $end -gt "$size" ] || return 0
    fi
    local kind="the Windows GUI"
    [ "$2" != 3 ] || kind="the Windows console"
    echo "$f is not a whole 32-bit program for $kind (a build cut short?). Make does not link it again while" \
         "it is newer than its objects: delete it, then build again with cmake --build --preset host" >&2
    return 1
}

# The stamp of a layout's prefix: what made it. A prefix whose stamp is not
# this one was made by another Wine or by other settings.
wine_box_stamp() {
    echo "$(wine --version) layout $WINE_LAYOUT screen $WINE_SCREEN" \
         "settings $(sha256sum <"$ROOT/tools/wine-layout.sh" | cut -c 1-16)"
}

# Whether PREFIX is whole and made as this layout makes it now: its stamp,
# and the DPI in its registry (a registry deleted or cut short is written
# afresh by Wine, without it).
wine_box_prefix_current() {   # wine_box_prefix_current PREFIX STAMP
    [ "$(cat "$1/.pigmento-layout" 2>/dev/null)" = "$2" ] && [ -s "$1/system.reg" ] &&
        grep -qi "^\"LogPixels\"=dword:$(printf %08x "$WINE_LAYOUT_DPI")" "$1/user.reg" 2>/dev/null
}

# The tests that start a session, or make or check a prefix, carry the
# label wine, which the fault replay goes by: under the host test preset,
# any other is refused.
wine_box_labelled() {
    if [ "${PIGMENTO_UNDER_CTEST:-}" = 1 ] && [ "${PIGMENTO_WINE_LABEL:-}" != wine ]; then
        echo "This ctest test starts a Wine session but has no label wine: add it with" \
             "pigmento_wine_test() where the test is added (tests/CMakeLists.txt)" >&2
        return 1
    fi
}

# Makes the layout's prefix if it is missing, was made otherwise or is
# damaged: in a box of its own, into a new folder that takes the place of
# the old once whole. One maker of a layout at a time, under the lock
# beside its prefix (the layouts are made side by side); a session that
# finds its prefix current waits only for the check.
wine_box_prefix() {
    local stamp lock said status=0 p=$WINE_LAYOUT_PREFIX
    wine_box_labelled || return 1
    stamp=$(wine_box_stamp)
    mkdir -p "$(dirname "$p")"
    exec {lock}>"$p.lock"
    if ! flock -w 280 "$lock"; then
        exec {lock}>&-
        echo "The Wine prefix $p was being made for 280 s by another session; try again" >&2
        return 1
    fi
    if ! wine_box_prefix_current "$p" "$stamp"; then
        [ ! -e "$p" ] ||
            echo "The Wine prefix $p is damaged or was made by another Wine or other settings: made again" >&2
        rm -rf "$p.new" "$p.old"
        mkdir -p "$p.new"
        (WINE_BOX_MAKING=$p.new && wine_box_exec bash "$ROOT/tools/wine-layout.sh") >"$p.log" 2>&1 || status=$?
        if [ $status -eq 0 ] && wine_box_prefix_current "$p.new" "$stamp"; then
            [ ! -e "$p" ] || mv "$p" "$p.old"
            mv "$p.new" "$p"
            rm -rf "$p.old" "$p.log"
        elif said=$(full_disk_says "$(dirname "$p")"); then
            rm -rf "$p.new"
            echo "Wine could not make the prefix $p for the $WINE_LAYOUT layout: $said" >&2
            status=1
        else
            cat "$p.log" >&2
            echo "Wine could not make the prefix $p for the $WINE_LAYOUT layout (status $status)." \
                 "The next session tries again; rm -rf $(dirname "$p") starts all layouts afresh" >&2
            rm -rf "$p.new"
            status=1
        fi
    fi
    exec {lock}>&-
    return $status
}

# Replaces this process with COMMAND in a box of its own on the layout's
# screen (tools/wine-box-inside.sh starts its X server first). The process
# that owns the session calls it with exec semantics: bwrap takes its place,
# so that whatever ends that process ends the box. What the box must see
# under /tmp, which it replaces, is bound back: the checkout, and the files
# and folders named in WINE_BOX_BINDS (never /tmp itself, which would be
# the host's again). WINE_BOX_MAKING names a folder to make a prefix
# in, bound as it is, where a session sees an overlay of its layout's.
wine_box_exec() {   # wine_box_exec COMMAND...
    wine_box_labelled || return 1
    local args=(--bind / / --dev-bind /dev /dev --proc /proc
                --perms 1777 --tmpfs /tmp --perms 1777 --tmpfs /dev/shm
                --unshare-pid --unshare-ipc --die-with-parent) d
    for d in "$ROOT" ${WINE_BOX_BINDS[@]+"${WINE_BOX_BINDS[@]}"}; do
        case $d in /tmp/*) args+=(--bind "$d" "$d") ;; esac
    done
    # The X server compiles its keymap into a file named for its display,
    # in /var/lib/xkb when it runs as root: every box has display :0.
    [ ! -d /var/lib/xkb ] || args+=(--tmpfs /var/lib/xkb)
    if [ "$WINE_LAYOUT" = display ]; then
        # The user's X server, through its socket folder (a display over
        # TCP has none) and authority file, in the host's network.
        [ ! -d /tmp/.X11-unix ] || args+=(--ro-bind /tmp/.X11-unix /tmp/.X11-unix)
        [ ! -f "${XAUTHORITY:-}" ] || args+=(--ro-bind "$XAUTHORITY" "$XAUTHORITY")
    else
        args+=(--unshare-net)
    fi
    if [ -n "${WINE_BOX_MAKING:-}" ]; then
        args+=(--bind "$WINE_BOX_MAKING" /prefix)
    else
        args+=(--overlay-src "$WINE_LAYOUT_PREFIX" --tmp-overlay /prefix)
    fi
    # TMPDIR goes: a folder under the host's /tmp is not in the box, and
    # Wine 10's wineboot crashes when TMPDIR is set even to /tmp itself.
    args+=(--setenv PIGMENTO_IN_BOX "$WINE_LAYOUT" --setenv WINEPREFIX /prefix --unsetenv TMPDIR)
    exec bwrap "${args[@]}" bash "$ROOT/tools/wine-box-inside.sh" "$@"
}
