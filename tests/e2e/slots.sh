#!/usr/bin/env bash
# The slot machinery of tools/wine-session.sh, on two slots of two digits
# at once, numbered past the slots ctest hands out: each slot has a prefix,
# an X server folder and a wineserver folder of its own while it runs; the
# X and server folders are gone afterwards; and a slot whose prefix is not
# the layout's current clone is cloned again.
#   slots.sh FIRST-SLOT-NUMBER
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
first=$1
(( first >= 10 )) || first=10
slots=("$first" "$((first + 1))")
work=$(mktemp -d)
# Whatever a session it judged left behind goes too, once judged: the
# test fails for it, and leaves nothing.
leftovers() {
    local f
    for f in "$work"/slot*; do
        [ -f "$f" ] && sed -n '2,3p' "$f"
    done >>"$work/made"
    [ ! -f "$work/made" ] || while IFS= read -r f; do
        case $f in */server-* | *.x) rm -rf "$f" ;; esac
    done <"$work/made"
    rm -rf "$work"
}
trap leftovers EXIT
base=$ROOT/build/wine-prefix
[ -f "$base/.pigmento-ready" ] || { echo "no prefix for the 96 layout: run e2e.prepare-wine-96 first"; exit 1; }
status=0
fail() { echo "FAILED: $*"; status=1; }

# One session in SLOT, as a test that ctest gave that slot starts it:
# it says what it uses, waits until the other slot is up too, and ends.
session() {   # session SLOT OTHER
    local slot=$1 other=$2 pid deadline
    unset WINEPREFIX WINE_SLOT DISPLAY
    export WINE_LAYOUT=96 CTEST_RESOURCE_GROUP_0_E2E="id:$slot,slots:1"
    . "$ROOT/tools/wine-session.sh"
    wine_session_start
    wine reg query 'HKCU\Control Panel\Desktop' /v LogPixels >/dev/null 2>&1
    pid=$(wine_server_pid) || { echo "no wineserver for $WINEPREFIX"; exit 1; }
    printf '%s\n' "$WINEPREFIX" "$XSERVER_DIR" "$(readlink "/proc/$pid/cwd")" "$DISPLAY" \
        "$(stat -c %i "$WINEPREFIX/.pigmento-ready")" >"$work/slot$slot.new"
    mv "$work/slot$slot.new" "$work/slot$slot"
    deadline=$((SECONDS + 60))
    until [ -f "$work/slot$other" ] || [ -f "$work/ended$other" ]; do
        [ $SECONDS -lt $deadline ] || { echo "slot $other did not come up within 60 s"; exit 1; }
        sleep 0.1
    done
}


both() {
    local f
    for f in "$work"/slot*; do [ -f "$f" ] && sed -n '2,3p' "$f" >>"$work/made"; done
    rm -f "$work"/slot*
    local pids=() i
    # Each says when it has ended, however, so that the other does not wait
    # for it in vain; the session itself in a job of its own, where errexit
    # holds (a || would turn it off).
    for i in 0 1; do
        (
            s=0
            (session "${slots[i]}" "${slots[1 - i]}") &
            wait $! || s=$?
            touch "$work/ended${slots[i]}"
            exit $s
        ) &
        pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || fail "a session ended with an error"; done
    rm -f "$work"/ended*
    local ready
    ready=$(stat -c %i "$base/.pigmento-ready")
    for slot in "${slots[@]}"; do
        [ -f "$work/slot$slot" ] || { fail "slot $slot never came up"; continue; }
        mapfile -t seen <"$work/slot$slot"
        [ "${seen[0]}" = "$base-slot$slot" ] || fail "slot $slot used the prefix ${seen[0]}, not $base-slot$slot"
        [ "${seen[1]}" = "$base-slot$slot.x" ] || fail "slot $slot's X server used ${seen[1]}, not $base-slot$slot.x"
        [ "${seen[4]}" = "$ready" ] || fail "slot $slot's prefix is not the layout's current clone"
        [ ! -e "${seen[1]}" ] || fail "slot $slot's X folder ${seen[1]} is still there"
        [ ! -e "${seen[2]}" ] || fail "slot $slot's wineserver folder ${seen[2]} is still there"
        # Its registry whole, and showing the layout's DPI.
        for f in user.reg system.reg; do
            [ -f "${seen[0]}/$f" ] && [ $(($(stat -c %s "${seen[0]}/$f") * 2)) -ge "$(stat -c %s "$base/$f")" ] ||
                fail "slot $slot's $f is not the layout's"
        done
        grep -qi '^"LogPixels"=dword:00000060' "${seen[0]}/user.reg" || fail "slot $slot's user.reg lacks its DPI"
    done
    mapfile -t a <"$work/slot${slots[0]}" || true
    mapfile -t b <"$work/slot${slots[1]}" || true
    for i in 0 1 2 3; do
        [ "${a[$i]:-}" != "${b[$i]:-}" ] || fail "the two slots shared ${a[$i]:-nothing}"
    done
}

both
# A slot whose prefix was cloned from an earlier making of the layout's (its
# marker is another file) is cloned again, leaving nothing of the old; so
# is one whose registry was damaged, a file deleted or cut short (Wine
# would write a fresh one, without the layout).
stale=$base-slot${slots[0]}
rm -f "$stale/.pigmento-ready"
touch "$stale/.pigmento-ready" "$stale/left-from-before"
rm -f "$base-slot${slots[1]}/user.reg"
both
[ ! -e "$stale/left-from-before" ] || fail "slot ${slots[0]} kept its stale prefix"
head -c 7600 "$base/system.reg" >"$stale/system.reg.cut"
mv "$stale/system.reg.cut" "$stale/system.reg"
both

# A second session of a slot in use is refused, saying why, and the first
# goes on undisturbed.
for f in "$work"/slot*; do [ -f "$f" ] && sed -n '2,3p' "$f" >>"$work/made"; done
rm -f "$work"/slot*
(session "${slots[0]}" hold) &
first=$!
deadline=$((SECONDS + 60))
until [ -f "$work/slot${slots[0]}" ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
second=0
(session "${slots[0]}" hold) >"$work/second.log" 2>&1 || second=$?
[ $second -ne 0 ] || fail "a second session of slot ${slots[0]} was not refused"
grep -q "is in use by another session" "$work/second.log" || fail "the second session did not say why: $(cat "$work/second.log")"
[ -d "$base-slot${slots[0]}.x" ] || fail "the second session took the first's X folder"
touch "$work/slothold"
wait "$first" || fail "the first session ended with an error"
rm -rf "$base-slot${slots[0]}" "$base-slot${slots[1]}"
[ $status -ne 0 ] || echo "slots ${slots[*]}: each its own prefix, X folder and server folder, cleared after"
exit $status
