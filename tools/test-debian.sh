#!/usr/bin/env bash
# Runs the test command, tools/test.sh, once more inside a root file system
# of a Debian release, as on a fresh machine of it: Debian 13 (trixie), or
# the suite given, with its own compilers, CMake, LLVM and Wine, installed
# there by the test command itself.
#
#   tools/test-debian.sh                 make the root if need be, run the tests
#   tools/test-debian.sh --suite sid     the same in Debian unstable, the next release
#   tools/test-debian.sh --suite bookworm  the same in Debian 12, as a release is rebuilt
#   tools/test-debian.sh --remove        delete the cached root (with --suite, that one)
#
# Each suite's root is made once with debootstrap, from the archive that
# this machine's apt uses, and kept with everything installed into it, so a
# second run fetches nothing: in /var/cache/pigmento/debian13 for trixie and
# /var/cache/pigmento/debian-SUITE for another, or in $PIGMENTO_DEBIAN_ROOT
# ($PIGMENTO_DEBIAN13_ROOT for trixie). A marker file inside says that this
# script made it; a folder without it is never written to or deleted. Each
# run copies the work tree in afresh. Two runs cannot share a root at once:
# a second waits for the first to end.
#
# The run happens in a bubblewrap sandbox: its mounts are seen only there,
# and its processes live in a process namespace of their own, so the kernel
# takes every mount and every process with the sandbox, on every way out
# (success, failure, Ctrl-C, TERM). Making the root and entering it need root.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The command as it was given, for the hint to run it as root.
GIVEN=$(printf '%q ' "$0" "$@")
GIVEN=${GIVEN% }
SUITE=trixie
remove=0
while [ $# -gt 0 ]; do
    case $1 in
        --suite) [ $# -ge 2 ] || { echo "tools/test-debian.sh: --suite needs a suite name" >&2
                                   echo "usage: tools/test-debian.sh [--suite SUITE] [--remove]" >&2; exit 2; }
                 SUITE=$2; shift ;;
        --remove) remove=1 ;;
        *) echo "tools/test-debian.sh: no option $1" >&2
           echo "usage: tools/test-debian.sh [--suite SUITE] [--remove]" >&2; exit 2 ;;
    esac
    shift
done
# The suites the project is built and tested on, named before any work.
case $SUITE in
    bookworm | trixie | forky | sid) ;;
    *) echo "tools/test-debian.sh: --suite $SUITE: want bookworm (Debian 12), trixie (13), forky (14) or sid (unstable)" >&2
       echo "usage: tools/test-debian.sh [--suite SUITE] [--remove]" >&2
       exit 2 ;;
esac
# A root named from outside is taken as given; one that is set but empty,
# or the file system's own root, names nothing this script may make or delete.
CACHE= ROOT_VAR=PIGMENTO_DEBIAN_ROOT   # the variable that names it, for messages
for var in PIGMENTO_DEBIAN_ROOT PIGMENTO_DEBIAN13_ROOT; do
    [ "$var" = PIGMENTO_DEBIAN_ROOT ] || [ "$SUITE" = trixie ] || continue
    [ -n "${!var+set}" ] || continue
    CACHE=${!var} ROOT_VAR=$var
    case $CACHE in
        '' | *[!/]*) ;;
        *) CACHE= ;;
    esac
    if [ -z "$CACHE" ]; then
        echo "$var=\"${!var}\" names no folder for the Debian root: give one, or unset it for the default." >&2
        exit 2
    fi
    break
done
if [ -z "$CACHE" ]; then
    CACHE=/var/cache/pigmento/debian-$SUITE
    [ "$SUITE" != trixie ] || CACHE=/var/cache/pigmento/debian13
fi
# What runs inside: the set-up and then the test command, unless
# PIGMENTO_DEBIAN_COMMAND gives another (.ci/run's replay of the faults
# that only Wine 10 shows; the tests of this script). The shell inside
# runs with -e, so that any command that fails fails the run.
COMMAND=${PIGMENTO_DEBIAN_COMMAND:-'t0=$(date +%s); bash tools/setup.sh --msvc; t1=$(date +%s); bash tools/test.sh;
    echo "Debian '"$SUITE"': installs $((t1 - t0)) s, test suite $(($(date +%s) - t1)) s"'}
INNER_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
MARKER=.pigmento-root
MARKER_TEXT="made by Pigmento's tools/test-debian.sh for Debian $SUITE"
# What the script wrote when it was named for Debian 13 alone: its roots
# are its own still.
MARKER_TEXT_BEFORE="made by Pigmento's tools/test-debian13.sh for Debian $SUITE"

if [ "$(id -u)" -ne 0 ]; then
    echo "Making and entering a Debian root needs root. Run as root: $GIVEN" >&2
    exit 1
fi
case $CACHE in
    /*) ;;
    *) CACHE=$(pwd)/$CACHE ;;
esac
while [ "${CACHE%/}" != "$CACHE" ]; do CACHE=${CACHE%/}; done

# Whether DIR is a folder this script made for this suite: a real folder,
# not a link, holding the marker with its text.
ours() {
    [ -d "$1" ] && [ ! -L "$1" ] && [ -f "$1/$MARKER" ] &&
        { [ "$(head -n 1 "$1/$MARKER")" = "$MARKER_TEXT" ] || [ "$(head -n 1 "$1/$MARKER")" = "$MARKER_TEXT_BEFORE" ]; }
}

# Deletes DIR if this script made it; refuses, and fails, if anything else is there.
remove_ours() {
    if ours "$1"; then
        rm -rf --one-file-system "$1"
    elif [ -e "$1" ] || [ -L "$1" ]; then
        echo "Not deleting $1: it was not made by this script for Debian $SUITE (no $MARKER marker in it)." >&2
        echo "Move it away, or name another root with $ROOT_VAR." >&2
        return 1
    fi
}

# Nothing to remove makes nothing either: no lock file, no folder.
if [ $remove -eq 1 ] && [ ! -e "$CACHE" ] && [ ! -L "$CACHE" ] && [ ! -e "$CACHE.new" ] && [ ! -L "$CACHE.new" ]; then
    echo "nothing removed: there is no Debian $SUITE root at $CACHE"
    exit 0
fi

# One run a root at a time; the lock goes with the process that holds it.
# Its file, one for each root, stays beside the root until --remove takes
# both, holding it: a run that was waiting on the file that went finds, once
# it has the lock, that the name is another file's, or none, and locks anew.
mkdir -p "$(dirname "$CACHE")"
# A step that fails on a full disk (debootstrap, the copy of the tree, the
# run inside) is named for it.
. "$ROOT/tools/full-disk.sh"
full_disk_named() {
    local dir=$CACHE said
    [ -d "$dir" ] || dir=$(dirname "$CACHE")
    ! said=$(full_disk_says "$dir") || echo "tools/test-debian.sh: $said" >&2
}
trap 'status=$?; [ $status -eq 0 ] || full_disk_named' EXIT
# A second run waits for the first (two CIs on one machine), for at most
# CI's own limit.
LOCK=$CACHE.lock
while :; do
    exec {lock}>"$LOCK"
    if ! flock -n "$lock"; then
        echo "Another run is using $CACHE: waiting for it to end (at most 90 min)" >&2
        if ! flock -w 5400 "$lock"; then
            echo "Another run has used $CACHE for 90 min; try again once it has ended." >&2
            exit 1
        fi
    fi
    [ "$(stat -L -c %d:%i "/proc/$$/fd/$lock")" != "$(stat -c %d:%i "$LOCK" 2>/dev/null)" ] || break
    exec {lock}>&-
done

if [ $remove -eq 1 ]; then
    remove_ours "$CACHE.new"
    remove_ours "$CACHE"
    rm -f "$LOCK"
    echo "removed $CACHE"
    exit 0
fi

# The archive this machine's apt is set up for, as apt itself reads its
# sources (one-line or deb822): the one of this release's own suite, or
# else the first.
archive_uri() {
    local uri codename
    codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    uri=$(apt-get indextargets --no-release-info --format '$(RELEASE) $(REPO_URI)' 'Identifier: Packages' 2>/dev/null |
          awk -v suite="$codename" '$1 == suite && found == "" { found = $2 } NR == 1 { first = $2 }
                                    END { print (found != "" ? found : first) }')
    [ -n "$uri" ] || { echo "cannot tell which archive apt uses" >&2; return 1; }
    echo "$uri"
}

need_tool() {   # need_tool COMMAND PACKAGE
    command -v "$1" >/dev/null 2>&1 && return 0
    apt-get install -y -q --no-install-recommends "$2" >/dev/null 2>&1 ||
        { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends "$2" >/dev/null; }
}

make_root() {
    if ours "$CACHE"; then return 0; fi
    # A root of ours left unfinished is made anew; anything else is not touched.
    remove_ours "$CACHE.new"
    remove_ours "$CACHE"
    need_tool debootstrap debootstrap
    local uri t0 log=$CACHE.new/$MARKER.debootstrap.log
    uri=$(archive_uri)
    t0=$(date +%s)
    echo "Making a Debian $SUITE root in $CACHE (once)"
    mkdir -p "$(dirname "$CACHE")"
    mkdir "$CACHE.new"
    echo "$MARKER_TEXT" >"$CACHE.new/$MARKER"
    # Its log names the archive: it stays in the root, outside the work
    # tree, and goes with it on --remove.
    debootstrap --variant=minbase --arch="$(dpkg --print-architecture)" "$SUITE" "$CACHE.new" "$uri" \
        >"$log" 2>&1 || {
        echo "debootstrap failed; see $log" >&2
        return 1
    }
    mv "$CACHE.new" "$CACHE"
    echo "Debian $SUITE: root made in $(($(date +%s) - t0)) s"
}

# The work tree as git sees it (tracked and new files, not what it ignores),
# copied in afresh. Wine's unpacked SDK is kept from the last run: it was
# downloaded once, like the packages.
copy_checkout() {
    local dest=$CACHE/work/pigmento keep=$CACHE/work/wine-sdk.kept
    rm -rf "$keep"
    [ ! -d "$dest/build/wine-sdk" ] || mv "$dest/build/wine-sdk" "$keep"
    rm -rf "$dest"
    bash "$ROOT/tools/copy-work-tree.sh" "$ROOT" "$dest"
    if [ -d "$keep" ]; then
        mkdir -p "$dest/build"
        mv "$keep" "$dest/build/wine-sdk"
    fi
}

make_root
need_tool bwrap bubblewrap
copy_checkout
# The root's apt takes this machine's own settings, as the host's apt does
# (an index older than this machine's clock is refused without them).
if [ -d "$CACHE/etc/apt/apt.conf.d" ]; then
    cp /etc/apt/apt.conf.d/* "$CACHE/etc/apt/apt.conf.d/" 2>/dev/null || true
fi
[ ! -d "$CACHE/etc" ] || cp /etc/resolv.conf "$CACHE/etc/resolv.conf"

# The root's box (tools/box.sh) ends with this script, however the script
# ends: Ctrl-C and TERM need no trap of their own.
bash "$ROOT/tools/box.sh" --root "$CACHE" --chdir /work/pigmento \
    --clearenv --setenv HOME /root --setenv LANG C.UTF-8 --setenv PATH "$INNER_PATH" \
    --setenv TERM "${TERM:-dumb}" --setenv CI "${CI:-}" ${SOURCE_DATE_EPOCH:+--setenv SOURCE_DATE_EPOCH "$SOURCE_DATE_EPOCH"} \
    -- /bin/sh -e -c "$COMMAND" </dev/null
