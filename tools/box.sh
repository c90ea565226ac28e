#!/usr/bin/env bash
# The one box every long run stands on: COMMAND runs with a process tree,
# a /tmp and a /dev/shm of its own, which the kernel clears when the box
# ends, and the box ends with the process that started it, however that
# ends (Ctrl-C, TERM, HUP, kill -9). So nothing of a run outlives it, and
# a run that looks at /proc or /tmp sees only its own. The checkout, and
# the folder it is started from, are bound back in when they lie under
# /tmp, and TMPDIR goes with the host's /tmp.
#   tools/box.sh [--root DIR] [BWRAP-OPTION...] -- COMMAND [ARG]...
# --root DIR   DIR is the box's / (a Debian root), with the host's /dev and
#              a read-only /sys, rather than the host's own files
# Other options are bwrap's, added to the box's own: a Wine session's
# network, overlay and binds (tools/wine-session.sh).
# It takes the place of its caller (exec), so that a caller that wants to
# outlive the box's end, or to be the box's parent, runs it as a child.
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
usage() {   # usage MISTAKE
    echo "tools/box.sh: $1" >&2
    echo "usage: tools/box.sh [--root DIR] [BWRAP-OPTION...] -- COMMAND [ARG]..." >&2
    exit 2
}
# The host's files as they are, devices included: a Debian root made in the
# box (debootstrap) makes device nodes in it.
box=(--dev-bind / / --dev-bind /dev /dev) plain_proc=0
if [ "${1:-}" = --root ]; then
    [ $# -ge 2 ] && [ -d "$2" ] || usage "--root needs a folder"
    box=(--bind "$2" / --dev-bind /dev /dev --ro-bind /sys /sys) plain_proc=1
    shift 2
fi
box+=(--perms 1777 --tmpfs /tmp --perms 1777 --tmpfs /dev/shm --unshare-pid --unshare-ipc --die-with-parent
      --unsetenv TMPDIR)
if [ $plain_proc -eq 0 ]; then
    for d in "$ROOT" "$PWD"; do
        case $d in /tmp/*) box+=(--bind "$d" "$d") ;; esac
    done
fi
extra=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do extra+=("$1"); shift; done
[ $# -ge 2 ] || usage "want -- COMMAND"
shift
# The box's own folders are laid before the caller's binds, which may lie
# in them.
box+=(${extra[@]+"${extra[@]}"})
if [ "$(id -u)" -ne 0 ] || [ $plain_proc -eq 1 ]; then
    exec bwrap "${box[@]}" --proc /proc -- "$@"
fi
# As root on the host's files, the box's /proc is mounted inside it, plain: bwrap's own --proc
# covers parts of it read-only, and the kernel then refuses a box that a
# user who is not root makes inside (as the tests run as nobody do) a
# /proc of its own.
exec bwrap "${box[@]}" --cap-add ALL -- sh -c 'mount -t proc proc /proc && exec "$@"' sh "$@"
