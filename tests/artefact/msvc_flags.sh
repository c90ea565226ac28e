#!/usr/bin/env bash
# The MSVC branch's flags, as CMake's file API tells them for Pigmento (its
# code model, which the host build asks of every tree it builds): every
# flag the branch promises is on the compile or the link line exactly
# once, no family of options is given twice (a second one overrides the
# first, and cl.exe warns D9025 for it, "overriding '/EHs' with '/EHs-'",
# which clang-cl does not), and no manifest file lies beside the exe for a
# manifest tool to put over the one the resource script embeds. The
# compile line is that of most of its sources: app/guard.cpp, which must
# not guard itself, adds its own /GS-.
#   msvc_flags.sh BUILD_DIR     the msvc-check build
set -euo pipefail
build=$1
reply=$build/.cmake/api/v1/reply
# The newest index names the newest reply; index names sort by time.
index=$(find "$reply" -maxdepth 1 -name 'index-*.json' 2>/dev/null | sort | tail -n 1)
[ -n "$index" ] || { echo "no reply of CMake's file API in $build: build the host preset again" >&2; exit 1; }
model=$reply/$(jq -r '.reply["codemodel-v2"].jsonFile' "$index")
target=$reply/$(jq -r '.configurations[0].targets[] | select(.name == "Pigmento") | .jsonFile' "$model")
flags=$(jq -r '[.compileGroups[] | select(.language == "CXX")] | max_by(.sourceIndexes | length)
               | [.compileCommandFragments[].fragment] | join(" ")' "$target")
link=$(jq -r '[.link.commandFragments[] | select(.role == "flags") | .fragment] | join(" ")' "$target")
[ -n "$flags" ] && [ -n "$link" ] || { echo "no compile or link flags for Pigmento in $target" >&2; exit 1; }
status=0

count() {   # count LINE FLAG: how often FLAG stands alone on LINE, as / or -
    tr ' ' '\n' <<<"$1" | grep -ciE "^[-/]${2#/}\$" || true
}
for flag in /W4 /WX /GR- /EHs-c- /MT /GS /guard:cf; do
    n=$(count "$flags" "$flag")
    [ "$n" -eq 1 ] || { echo "compile line: $flag given $n times, want once" >&2; status=1; }
done
for flag in /Brepro /MANIFEST:NO /guard:cf /CETCOMPAT /SAFESEH; do
    n=$(count "$link" "$flag")
    [ "$n" -eq 1 ] || { echo "link line: $flag given $n times, want once" >&2; status=1; }
done
for family in 'EH[a-z-]*' 'GR-?' 'W[0-4]' 'M[TD]d?' 'GS-?' 'guard:cf-?'; do
    given=$(tr ' ' '\n' <<<"$flags" | grep -E "^[-/]($family)\$" || true)
    if [ "$(grep -c . <<<"$given")" -gt 1 ]; then
        echo "compile line: given more than once: $(echo $given)" >&2
        status=1
    fi
done
for manifest in "$build"/*.manifest "$build"/CMakeFiles/Pigmento.dir/*.manifest; do
    [ ! -e "$manifest" ] || { echo "a manifest file beside the exe: $manifest" >&2; status=1; }
done
[ $status -ne 0 ] || echo "every flag the branch promises given once, and no manifest file beside the exe"
exit $status
