#!/usr/bin/env bash
# The release as a Windows user gets it, made by cpack from the MinGW build
# tree as its README says, unpacked by a tool of its own (bsdtar):
#   - it holds Pigmento.exe and README.txt and nothing else, and the exe is
#     byte for byte the one every other test ran on;
#   - README.txt ends each line with CRLF and names the version the exe's
#     own version block gives;
#   - each line of SHA256SUMS matches its file;
#   - made again elsewhere by another user at another time, it is the same
#     bytes, every entry dated by SOURCE_DATE_EPOCH;
#   - its time comes from the commit, and a tree with changes not committed,
#     or one outside git with no SOURCE_DATE_EPOCH, makes no release.
#   release_check.sh WIN32-BUILD EXE-VERSION-TOOL
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: release_check.sh WIN32-BUILD EXE-VERSION-TOOL" >&2; exit 2; }
build=$1 exe_version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }
zip=Pigmento-$("$exe_version" "$build/Pigmento.exe")-win32.zip
version=$("$exe_version" "$build/Pigmento.exe")
epoch=1767225600   # 2026-01-01, an even second, as a zip's times are

# cpack of the build tree into OUT, with env's arguments and cpack's own,
# its output in OUT.log.
pack() {   # pack OUT [ENV-ARGUMENT...] [-- CPACK-ARGUMENT...]: fails as cpack does
    local out=$1 envs=() args=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
    [ $# -eq 0 ] || { shift; args=("$@"); }
    env ${envs[@]+"${envs[@]}"} cpack --config "$build/CPackConfig.cmake" -B "$out" ${args[@]+"${args[@]}"} \
        >"$out.log" 2>&1
}
# The second maker is another user, as a user namespace maps this one.
pack_as_another() {   # pack_as_another OUT
    unshare --user --map-user=4321 --map-group=4321 \
        env SOURCE_DATE_EPOCH=$epoch cpack --config "$build/CPackConfig.cmake" -B "$1" >"$1.log" 2>&1
}

if ! pack "$work/a" SOURCE_DATE_EPOCH=$epoch; then
    cat "$work/a.log"
    echo "FAILED: cpack made no release"
    exit 1
fi
a=$work/a/$zip
[ "$(bsdtar -tf "$a" | paste -sd ' ')" = "Pigmento.exe README.txt" ] ||
    fail "the zip holds $(bsdtar -tf "$a" | paste -sd ' '), want Pigmento.exe README.txt"
bsdtar -xOf "$a" Pigmento.exe | cmp -s - "$build/Pigmento.exe" || fail "the zip's Pigmento.exe is not the tested $build/Pigmento.exe"
bsdtar -xOf "$a" README.txt >"$work/README.txt"
lines=$(grep -c '' "$work/README.txt")
crlf=$(grep -c $'\r$' "$work/README.txt" || true)
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] && [ -z "$(tail -c 1 "$work/README.txt" | tr -d '\n')" ] ||
    fail "README.txt has $crlf of $lines lines ended with CRLF"
grep -qF "Pigmento $version"$'\r' "$work/README.txt" || fail "README.txt does not name the exe's version $version"
# Each line of SHA256SUMS, beside the zip and the exe unpacked from it.
mkdir "$work/check"
cp "$a" "$work/a/SHA256SUMS" "$work/check/"
bsdtar -xf "$a" -C "$work/check" Pigmento.exe
[ "$(awk '{ print $2 }' "$work/check/SHA256SUMS" | paste -sd ' ')" = "$zip Pigmento.exe" ] ||
    fail "SHA256SUMS names $(awk '{ print $2 }' "$work/check/SHA256SUMS" | paste -sd ' '), want $zip Pigmento.exe"
(cd "$work/check" && sha256sum --quiet --strict -c SHA256SUMS) || fail "a line of SHA256SUMS does not match its file"
# Every entry's time is the release's.
mkdir "$work/times"
bsdtar -xf "$a" -C "$work/times"
for f in Pigmento.exe README.txt; do
    [ "$(stat -c %Y "$work/times/$f")" = $epoch ] || fail "$f is dated $(stat -c %Y "$work/times/$f"), want $epoch"
done

# Made again by another user, in another folder, later: the same bytes.
if pack_as_another "$work/b"; then
    cmp -s "$a" "$work/b/$zip" || fail "the zip made again by another user differs: $(cmp "$a" "$work/b/$zip" 2>&1)"
    cmp -s "$work/a/SHA256SUMS" "$work/b/SHA256SUMS" || fail "SHA256SUMS made again by another user differs"
else
    cat "$work/b.log"
    fail "cpack as another user made no release"
fi

# Its time from git: a commit's, and none from a tree that differs from
# its commit or from no git at all.
src() {   # src DIR: a tree with one commit, dated the release's time
    mkdir -p "$1"
    git -C "$1" init -q
    echo one >"$1/file"
    git -C "$1" add file
    GIT_COMMITTER_DATE="@$epoch +0000" git -C "$1" -c user.name=release -c user.email=release@invalid \
        commit -q -m one
}
src "$work/clean"
if pack "$work/c" -u SOURCE_DATE_EPOCH -- -D CPACK_PIGMENTO_SOURCE_DIR="$work/clean"; then
    cmp -s "$a" "$work/c/$zip" || fail "the zip dated by its commit is not the one dated by SOURCE_DATE_EPOCH"
else
    cat "$work/c.log"
    fail "cpack of a tree at its commit made no release"
fi
src "$work/dirty"
echo two >"$work/dirty/file"
mkdir -p "$work/nogit"
while IFS='|' read -r tree says; do
    if pack "$work/refused" -u SOURCE_DATE_EPOCH -- -D CPACK_PIGMENTO_SOURCE_DIR="$work/$tree"; then
        fail "cpack of the $tree tree made a release"
    elif ! grep -qF "$says" <<<"$(tr -s ' \n' '  ' <"$work/refused.log")"; then
        fail "cpack of the $tree tree did not say \"$says\": $(cat "$work/refused.log")"
    fi
    [ ! -e "$work/refused/$zip" ] || fail "cpack of the $tree tree left a zip"
    rm -rf "$work/refused"
done <<'TABLE'
dirty|has changes that are not committed
nogit|is no git checkout, so no commit gives the release its time: set SOURCE_DATE_EPOCH
TABLE
[ $status -ne 0 ] || echo "the release zip and SHA256SUMS are as a Windows user must get them, and made again the same"
exit $status
