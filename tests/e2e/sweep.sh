#!/usr/bin/env bash
# What killed runs leave is cleared by the next, for every slot, used or
# not: a prefix's X folder, a half-made clone and its wineserver's folder
# in /tmp go; a prefix in use by a session keeps everything.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/tools/wine-session.sh"
status=0
fail() { echo "FAILED: $*"; status=1; }
left=$ROOT/build/wine-prefix-slot97 busy=$ROOT/build/wine-prefix-slot96
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-sweep-test.XXXXXX")
trap 'rm -rf "$left" "$left.x" "$left.new" "$left.lock" "$busy" "$busy.x" "$busy.lock" "$tmp"; wine_session_unlock' EXIT
mkdir -p "$left" "$left.x" "$left.new" "$busy" "$busy.x"
# The server folder Wine makes for a prefix, named for its device and inode.
WINEPREFIX=$left
server=$tmp/$(wine_server_folder)
mkdir -p "$server" && touch "$server/lock"
# Held, as a running session holds its prefix.
WINEPREFIX=$busy
wine_session_lock
wine_session_sweep
for f in "$left.x" "$left.new" "$server"; do [ ! -e "$f" ] || fail "left behind: $f"; done
[ -d "$left" ] || fail "the prefix itself went: $left"
[ -d "$busy.x" ] || fail "the sweep took the X folder of a prefix in use"
[ $status -ne 0 ] || echo "a killed run's leftovers cleared, a prefix in use untouched"
exit $status
