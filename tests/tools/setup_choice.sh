#!/usr/bin/env bash
# The set-up's choice on a machine that lacks a package: as root it
# installs it with apt-get; as a user who is not root it installs nothing,
# and says what is missing and the command to run as root. The machine is
# this one, the set-up's list of what it needs has one package more that
# no machine has, and apt-get is a stand-in that notes its calls.
#   setup_choice.sh CHECKOUT
set -euo pipefail
src=$1
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
# A checkout of the set-up's own, which the user nobody may read whatever
# the mode of the one the test runs from.
mkdir -p "$work/checkout/tools"
cp "$src/tools/setup.sh" "$src/tools/box.sh" "$src/tools/depends" "$work/checkout/tools/"
missing=pigmento-lacks-this-package
sed -i "1i $missing," "$work/checkout/tools/depends"
chmod -R a+rX "$work/checkout"
bin=$work/bin
mkdir "$bin"
for f in /usr/local/bin/* /usr/bin/* /usr/sbin/* /bin/* /sbin/*; do
    [ -e "$bin/${f##*/}" ] || ln -s "$f" "$bin/${f##*/}"
done
rm -f "$bin/apt-get"
printf '#!/bin/sh\necho "apt-get $*" >>%s/calls\n' "$work" >"$bin/apt-get"
chmod 755 "$bin/apt-get"

status=0
fail() { echo "FAILED: $*"; status=1; }
# setup.sh as USER (root, nobody, or the user running the test): its
# status; what it printed in LOG, and apt-get's calls in CALLS.
run_as() {   # run_as USER
    local as=()
    [ "$1" = root ] || [ "$1" = "$(id -un)" ] || as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    : >"$work/calls"
    chmod 666 "$work/calls"
    "${as[@]}" env -i HOME="$work" PATH="$bin" bash "$work/checkout/tools/setup.sh" >"$work/log" 2>&1 </dev/null
}

if [ "$(id -u)" -eq 0 ]; then
    run_as root || fail "as root, setup.sh failed: $(cat "$work/log")"
    grep -qE "^apt-get satisfy .*(^| )$missing," "$work/calls" ||
        fail "as root, setup.sh did not install $missing with apt-get: $(cat "$work/calls") $(cat "$work/log")"
    who=nobody
else
    who=$(id -un)
fi
if run_as "$who"; then
    fail "as $who, setup.sh passed though $missing is missing"
fi
[ ! -s "$work/calls" ] || fail "as $who, setup.sh ran apt-get: $(cat "$work/calls")"
grep -q "^Missing: $missing\$" "$work/log" && grep -q "apt-get satisfy .*'$missing," "$work/log" ||
    fail "as $who, setup.sh did not name $missing alone and the command to install it: $(cat "$work/log")"
[ "$who" = nobody ] || echo "not root: only what another user is told was seen"
[ $status -ne 0 ] || echo "lacking a package, root installs it and another user is told how"
exit $status
