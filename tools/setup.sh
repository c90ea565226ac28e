#!/usr/bin/env bash
# Installs what building and testing Pigmento needs on Debian, or, when not
# root, prints the command that would. Safe to run again: it installs only
# what is missing.
#   setup.sh            what the build, the run and the tests need
#   setup.sh --msvc     and the check of the MSVC branch and the host tests:
#                       LLVM's clang-cl, lld-link, llvm-rc, not and
#                       FileCheck, libc++'s headers, and Wine's PE
#                       headers and import libraries (libwine-dev:i386),
#                       unpacked into build/wine-sdk rather than installed
#   setup.sh --bench    and what tools/bench.sh needs besides (gnuplot)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
msvc=0 bench=0
for arg in "$@"; do
    case $arg in
        --msvc) msvc=1 ;;
        --bench) bench=1 ;;
        *) echo "usage: tools/setup.sh [--msvc] [--bench]" >&2; exit 2 ;;
    esac
done

# Every script starts here: a checkout the build cannot use is refused
# before anything is installed (CMakeLists.txt says the same to cmake).
case $ROOT in
    *[\'\"\$\`\\]*)
        echo "The path $ROOT holds one of ' \" \$ \` \\, which the build cannot carry: move or clone the checkout to a path without them." >&2
        exit 2 ;;
esac

# The major version of the LLVM that the plain clang package stands for:
# the installed clang's own, or else the one apt would install.
llvm_version() {
    local v
    if command -v clang >/dev/null 2>&1; then
        v=$(readlink -f "$(command -v clang)" | sed -n 's|^/usr/lib/llvm-\([0-9][0-9]*\)/.*|\1|p')
        [ -z "$v" ] || { echo "$v"; return; }
    fi
    v=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | awk 'NR == 1')
    if [ -z "$v" ] && [ "$(id -u)" -eq 0 ]; then
        apt-get update -q >/dev/null
        v=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | awk 'NR == 1')
    fi
    [ -n "$v" ] || { echo "cannot tell which LLVM this Debian offers: run apt-get update as root" >&2; return 1; }
    echo "$v"
}

# What this run needs, from tools/depends: its first part, and the parts
# its options add, as one list.
parts=all
[ $msvc -eq 0 ] || parts="$parts msvc"
[ $bench -eq 0 ] || parts="$parts bench"
depends=$(sed 's/#.*//' "$ROOT/tools/depends" |
          awk -v parts=" $parts " '/^[a-z]+:[ \t]*$/ { part = $1; sub(/:.*/, "", part); next }
                                   index(parts, " " (part == "" ? "all" : part) " ")' |
          tr -s ' \t\n' ' ' | sed 's/^ //; s/[ ,]*$//')
if [ $msvc -eq 1 ]; then
    llvm=$(llvm_version)
    depends=${depends//LLVM/$llvm}
fi
have() { command -v "$1" >/dev/null 2>&1; }

# Wine's headers and libraries for building PE modules, from Debian's
# package, unpacked into build/ so that nothing else on the machine changes.
wine_sdk() {
    local sdk=$ROOT/build/wine-sdk dl
    [ $msvc -eq 1 ] && [ ! -f "$sdk/.unpacked" ] || return 0
    dl=$(mktemp -d)
    chmod 755 "$dl"   # apt's own user downloads into it
    if ! (cd "$dl" && apt-get download -q libwine-dev:i386 >/dev/null 2>&1); then
        if [ "$(id -u)" -ne 0 ]; then
            rm -rf "$dl"
            echo "Cannot download libwine-dev:i386. Run as root: apt-get update" >&2
            return 1
        fi
        apt-get update -q >/dev/null
        (cd "$dl" && apt-get download -q libwine-dev:i386 >/dev/null)
    fi
    rm -rf "$sdk"
    mkdir -p "$sdk"
    dpkg -x "$dl"/libwine-dev_*.deb "$sdk"
    rm -rf "$dl"
    touch "$sdk/.unpacked"
    echo "Wine's PE headers and libraries unpacked into $sdk"
}

# As a user who is not root, bubblewrap makes its boxes in user namespaces
# of that user's own, which the kernel may have been told to refuse: say
# which setting does, and what to give it.
userns_allowed() {
    [ "$(id -u)" -ne 0 ] && have bwrap || return 0
    bash "$ROOT/tools/box.sh" -- true 2>/dev/null && return 0
    local settings=()
    [ "$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null)" != 0 ] ||
        settings+=(kernel.unprivileged_userns_clone=1)
    [ "$(cat /proc/sys/user/max_user_namespaces 2>/dev/null)" != 0 ] || settings+=(user.max_user_namespaces=63213)
    [ "$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null)" != 1 ] ||
        settings+=(kernel.apparmor_restrict_unprivileged_userns=0)
    echo "bubblewrap cannot make a box as $(id -un): this kernel refuses user namespaces to users who are not root." >&2
    if [ ${#settings[@]} -gt 0 ]; then
        echo "Run as root: sysctl -w ${settings[*]}" >&2
        echo "and, to keep it after a restart: printf '%s\\n' ${settings[*]} >/etc/sysctl.d/50-user-namespaces.conf" >&2
    else
        echo "None of the kernel settings for them is off; what bwrap says: $(bash "$ROOT/tools/box.sh" -- true 2>&1)" >&2
    fi
    return 1
}

# dpkg-checkbuilddeps says what is missing, in Debian's terms; on a
# machine without it (dpkg-dev, itself in the list) something is.
if have dpkg-checkbuilddeps && dpkg-checkbuilddeps -d "$depends" /dev/null 2>/dev/null; then
    userns_allowed
    wine_sdk
    exit 0
fi

i386=1
grep -qx i386 <<<"$(dpkg --print-foreign-architectures)" || i386=0

if [ "$(id -u)" -ne 0 ]; then
    if have dpkg-checkbuilddeps; then
        echo "Missing: $(dpkg-checkbuilddeps -d "$depends" /dev/null 2>&1 | sed -n 's/.*unmet build dependencies: //Ip')" >&2
    fi
    echo "Run as root:" >&2
    [ $i386 -eq 1 ] || echo "  dpkg --add-architecture i386" >&2
    echo "  apt-get update && apt-get satisfy -y --no-install-recommends '$depends'" >&2
    exit 1
fi

[ $i386 -eq 1 ] || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# dpkg redraws its progress in place with carriage returns, even into a file
# or a pipe; keep only what a terminal would end up showing of each line, so
# that no log of ours holds one.
apt-get satisfy -y -q --no-install-recommends "$depends" | sed -e 's/\r$//' -e 's/.*\r//'
wine_sdk
