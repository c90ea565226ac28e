#!/usr/bin/env bash
# Runs a test's COMMAND in a box of its own: a process namespace, whose
# /proc lists the test's own processes and no other run's, and a /tmp that
# the kernel clears when the test ends, however it ends (a ctest timeout,
# kill -9), and a /dev/shm of its own. So a test that waits for its
# processes to end, or looks for what its run left in /tmp, sees only its
# own. A checkout or a build
# under /tmp is bound back in.
#   in_own_box.sh COMMAND...
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
binds=()
for d in "$ROOT" "$PWD"; do
    case $d in /tmp/*) binds+=(--bind "$d" "$d") ;; esac
done
box=(--bind / / --dev-bind /dev /dev --perms 1777 --tmpfs /tmp --perms 1777 --tmpfs /dev/shm "${binds[@]}" --unshare-pid --die-with-parent
     --unsetenv TMPDIR)
# exec: the box is then the child of ctest, and dies with it.
if [ "$(id -u)" -ne 0 ]; then
    exec bwrap "${box[@]}" --proc /proc -- "$@"
fi
# As root, the box's /proc is mounted inside it, plain: bwrap's own --proc
# covers parts of it read-only, and the kernel then refuses a box that a
# user who is not root makes inside (as the tests run as nobody do) a
# /proc of its own.
exec bwrap "${box[@]}" --cap-add ALL -- sh -c 'mount -t proc proc /proc && exec "$@"' sh "$@"
