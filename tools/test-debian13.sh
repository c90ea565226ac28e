#!/usr/bin/env bash
# Runs the test command, tools/test.sh, once more inside a Debian 13 (trixie)
# root file system, as on a fresh Debian 13 machine: its own compilers,
# CMake, LLVM and Wine 10, installed there by the test command itself.
#
#   tools/test-debian13.sh              make the root if need be, run the tests
#   tools/test-debian13.sh --remove     delete the cached root
#
# The root is made once with debootstrap, from the archive that this
# machine's apt uses, and kept in $PIGMENTO_DEBIAN13_ROOT (by default
# /var/cache/pigmento/debian13) with everything installed into it, so a
# second run fetches nothing. Each run copies the work tree in afresh.
#
# The run happens in mount and process namespaces of its own: whatever it
# mounts is seen only there, and it is unmounted, and every process started
# inside is stopped, on every way out (success, failure, Ctrl-C, TERM).
# Making the root and mounting need root.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${PIGMENTO_DEBIAN13_ROOT:-/var/cache/pigmento/debian13}
SUITE=trixie
INNER_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# ---- inside the namespaces (pid 1 there) --------------------------------------

mounted=()
inner_cleanup() {   # inner_cleanup ROOT
    trap - EXIT INT TERM
    # Pid 1 of the namespace: -1 reaches every other process in it, and only
    # those (a wineserver or an X server would keep the mounts busy).
    kill -KILL -1 2>/dev/null || true
    # The namespace's own /proc lists them until they are gone.
    # (A glob, so that no process of its own is counted.)
    local i procs
    for ((i = 0; i < 200; i++)); do
        procs=("$1"/proc/[0-9]*)
        [ ${#procs[@]} -gt 1 ] || break
        sleep 0.05
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" || umount -l "${mounted[i]}" || true
    done
}

inner_mount() {   # inner_mount TARGET MOUNT-ARGS...
    local target=$1
    shift
    mount "$@" "$target"
    mounted+=("$target")
}

inside() {
    local r=$1
    trap "inner_cleanup $r" EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    inner_mount "$r/proc" -t proc proc
    inner_mount "$r/sys" -t sysfs sysfs
    inner_mount "$r/dev" --bind /dev
    mount --make-private "$r/dev"
    inner_mount "$r/dev/pts" --bind /dev/pts
    inner_mount "$r/dev/shm" -t tmpfs -o mode=1777 shm
    inner_mount "$r/tmp" -t tmpfs -o mode=1777 tmpfs
    cp /etc/resolv.conf "$r/etc/resolv.conf"

    local t0 t1 t2
    t0=$(date +%s)
    in_root "$r" "bash tools/setup.sh --msvc"
    t1=$(date +%s)
    in_root "$r" "bash tools/test.sh"
    t2=$(date +%s)
    echo "Debian 13: installs $((t1 - t0)) s, test suite $((t2 - t1)) s"
}

# in_root ROOT COMMAND: in the checkout's copy, with a clean environment.
# Waited for in the background: bash runs a trap only once its foreground
# command has ended, but a wait ends at once when a signal comes.
in_root() {
    chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH="$INNER_PATH" TERM="${TERM:-dumb}" \
        CI="${CI:-}" bash -c "cd /work/pigmento && $2" </dev/null &
    wait $!
}

if [ "${1:-}" = --inside ]; then
    inside "$2"
    exit 0
fi

# ---- outside ---------------------------------------------------------------------

if [ "${1:-}" = --remove ]; then
    rm -rf "$CACHE" "$CACHE.new" "$CACHE.log"
    echo "removed $CACHE"
    exit 0
fi
if [ $# -ne 0 ]; then
    echo "usage: tools/test-debian13.sh [--remove]" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "Making and entering a Debian root needs root. Run as root: tools/test-debian13.sh" >&2
    exit 1
fi

# The archive this machine's apt is set up for: the first URIs of a deb822
# source, or the first deb line of sources.list.
archive_uri() {
    local uri
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs: *\([^ ]*\).*/\1/p' | head -n 1)
    if [ -z "$uri" ]; then
        uri=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\).*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)
    fi
    [ -n "$uri" ] || { echo "cannot tell which archive apt uses" >&2; return 1; }
    echo "$uri"
}

make_root() {
    [ -f "$CACHE/.pigmento-root" ] && return 0
    if ! command -v debootstrap >/dev/null 2>&1; then
        apt-get install -y -q --no-install-recommends debootstrap >/dev/null 2>&1 ||
            { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends debootstrap >/dev/null; }
    fi
    local uri t0
    uri=$(archive_uri)
    t0=$(date +%s)
    echo "Making a Debian 13 root in $CACHE (once)"
    rm -rf "$CACHE" "$CACHE.new"
    mkdir -p "$(dirname "$CACHE")"
    # Its log names the archive: it stays beside the root, outside the work
    # tree, and goes with it on --remove.
    debootstrap --variant=minbase --arch="$(dpkg --print-architecture)" "$SUITE" "$CACHE.new" "$uri" \
        >"$CACHE.log" 2>&1 || {
        echo "debootstrap failed; see $CACHE.log" >&2
        return 1
    }
    touch "$CACHE.new/.pigmento-root"
    mv "$CACHE.new" "$CACHE"
    echo "Debian 13: root made in $(($(date +%s) - t0)) s"
}

# The work tree as git sees it (tracked and new files, not what it ignores),
# copied in afresh. Wine's unpacked SDK is kept from the last run: it was
# downloaded once, like the packages.
copy_checkout() {
    local dest=$CACHE/work/pigmento keep=$CACHE/work/wine-sdk.kept
    rm -rf "$keep"
    [ ! -d "$dest/build/wine-sdk" ] || mv "$dest/build/wine-sdk" "$keep"
    rm -rf "$dest"
    mkdir -p "$dest"
    if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
            tar --null -T - -cf -) | tar -C "$dest" -xf -
    else
        tar -C "$ROOT" --exclude=./build -cf - . | tar -C "$dest" -xf -
    fi
    if [ -d "$keep" ]; then
        mkdir -p "$dest/build"
        mv "$keep" "$dest/build/wine-sdk"
    fi
}

make_root
copy_checkout
# unshare's own child is pid 1 of the new namespace, and its end takes every
# process and mount of the run with it. unshare itself ignores INT and TERM
# while it waits, so they are passed to that child.
unshare --mount --pid --fork --propagation private --kill-child=TERM \
    bash "$ROOT/tools/test-debian13.sh" --inside "$CACHE" &
child=$!
stop_inside() {
    local pid
    for pid in $(cat "/proc/$child/task/$child/children" 2>/dev/null); do
        kill -TERM "$pid" 2>/dev/null || true
    done
}
trap stop_inside INT TERM
status=0
while :; do
    wait "$child" && status=0 || status=$?
    kill -0 "$child" 2>/dev/null || break
done
exit $status
