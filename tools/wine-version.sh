#!/usr/bin/env bash
# Wine's version, read in this one place: as wine says it ("wine-10.0"),
# or with --major its major number alone ("10").
#   tools/wine-version.sh [--major]
set -euo pipefail
case ${1:-} in
    '' | --major) [ $# -le 1 ] || { echo "tools/wine-version.sh: $2: one option at most" >&2
                                   echo "usage: tools/wine-version.sh [--major]" >&2; exit 2; } ;;
    *) echo "tools/wine-version.sh: no option $1" >&2
       echo "usage: tools/wine-version.sh [--major]" >&2
       exit 2 ;;
esac
v=$(wine --version 2>/dev/null) || { echo "tools/wine-version.sh: wine is not installed, or does not run" >&2; exit 1; }
[[ $v =~ ^wine-([0-9]+) ]] || { echo "tools/wine-version.sh: cannot tell Wine's version from \"$v\"" >&2; exit 1; }
if [ "${1:-}" = --major ]; then echo "${BASH_REMATCH[1]}"; else echo "$v"; fi
