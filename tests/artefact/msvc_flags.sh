#!/usr/bin/env bash
# The MSVC branch's compile line gives each of these options once: a second
# one overrides the first, and cl.exe warns D9025 for it ("overriding '/EHs'
# with '/EHs-'"), which clang-cl does not.
#   msvc_flags.sh FLAGS.MAKE     the compile flags CMake wrote for Pigmento
set -euo pipefail
flags=$(sed -n 's/^CXX_FLAGS = //p' "$1")
[ -n "$flags" ] || { echo "no CXX_FLAGS in $1" >&2; exit 1; }
status=0
for family in 'EH[a-z-]*' 'GR-?' 'W[0-4]' 'M[TD]d?'; do
    given=$(tr ' ' '\n' <<<"$flags" | grep -E "^[-/]($family)\$" || true)
    if [ "$(grep -c . <<<"$given")" -gt 1 ]; then
        echo "given more than once: $(echo $given)" >&2
        status=1
    fi
done
[ $status -ne 0 ] || echo "each of /EH, /GR, /W and /M given once: $flags"
exit $status
