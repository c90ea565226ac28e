#!/usr/bin/env bash
# A layout's Wine prefix is made once and then only read: a later session
# makes nothing and says nothing; one whose registry was damaged, or whose
# prefix was made by other settings, makes it again and says so. Run on a
# copy of the scripts in a scratch folder, whose prefixes are its own, in
# the test's own /tmp (tools/box.sh), which the kernel clears however
# the test ends.
#   layout_prefix.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools"
cp "$ROOT/tools/wine-session.sh" "$ROOT/tools/box.sh" "$ROOT/tools/full-disk.sh" "$ROOT/tools/deadlines.sh" \
   "$ROOT/tools/wine-version.sh" "$ROOT/tools/wine-layout.sh" "$ROOT/tools/xorg-dual.conf" "$work/tools/"
prefix=$work/build/wine-layouts/96
status=0
fail() { echo "FAILED: $*"; status=1; }
remade="is damaged or was made by another Wine or other settings: made again"

# A session's check of its prefix, which must make it (made) or not (kept),
# and say SAYS (nothing, when empty).
session() {   # session WHAT made|kept SAYS
    local before after said
    before=$(stat -c %i "$prefix/.pigmento-layout" 2>/dev/null || echo none)
    if ! said=$(HOME=$home bash "$work/tools/wine-session.sh" 96 --prepare 2>&1); then
        fail "$1: the prefix could not be made: $said"
        return
    fi
    after=$(stat -c %i "$prefix/.pigmento-layout" 2>/dev/null || echo none)
    case $2 in
        made) [ "$after" != "$before" ] || fail "$1: the prefix was not made again" ;;
        kept) [ "$after" = "$before" ] || fail "$1: the prefix was made again, though it was current" ;;
    esac
    if [ -z "$3" ]; then
        [ -z "$said" ] || fail "$1: said \"$said\", want nothing"
    else
        grep -qF "$3" <<<"$said" || fail "$1: said \"$said\", want \"$3\""
    fi
}
# The user's home, which a session leaves as it was: Wine's first boot
# writes menus and file types where XDG's folders say, in the box.
home=$work/home
mkdir -p "$home"
session "the first session" made ""
[ -z "$(ls -A "$home")" ] || fail "making a prefix wrote into the user's home: $(cd "$home" && find . -mindepth 1 -maxdepth 3 | tr '\n' ' ')"
session "a later session" kept ""
rm -f "$prefix/user.reg"
session "a session after the registry was deleted" made "$remade"
echo "# an edit of what the layout sets" >>"$work/tools/wine-layout.sh"
session "a session after what the layout sets changed" made "$remade"
[ ! -e "$prefix.new" ] && [ ! -e "$prefix.old" ] || fail "a half-made prefix was left"

# On a full disk the cause is named, with the folder that filled, by each
# layout that it stopped: here the three, made side by side, as their
# prepare tests are, in a build/ of 300 MiB, which they outgrow together.
# (When the first to fail freed its room at once, the others found room
# and said Wine's status instead.)
full=$work/full
mkdir -p "$full/tools" "$full/build"
cp "$work"/tools/* "$full/tools/"
said=$(bash "$ROOT/tools/box.sh" --bind "$work" "$work" --size 314572800 --tmpfs "$full/build" -- \
           bash -c 'for layout in 96 144 dual; do
                        bash "$0/tools/wine-session.sh" "$layout" --prepare >"/tmp/$layout.said" 2>&1 &
                    done
                    status=0
                    for layout in 96 144 dual; do wait -n || status=1; done
                    cat /tmp/*.said
                    exit $status' "$full" 2>&1) &&
    fail "three prefixes were made in 300 MiB"
for layout in 96 144 dual; do
    grep -qF "prefix $full/build/wine-layouts/$layout for the $layout layout: no space left on device in $full/build/wine-layouts" <<<"$said" ||
        fail "on a full disk the $layout layout did not name it: \"$said\""
done
[ $status -ne 0 ] || echo "made once, kept while current, made again when damaged or changed; a full disk named"
exit $status
