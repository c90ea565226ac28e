#!/usr/bin/env bash
# The table "Which case shows what" of tests/README.md against cases.def:
# every case of cases.def has its row, every case a row names is one, and
# the file a row names holds the case's function (by name: the compiler,
# not this script, reads C++).
# The cases are the list the host tree's configure wrote from cases.def,
# "NAME FUNCTION" a line (build/host/tests/e2e-cases.txt).
#   readme_table.sh README CASE-LIST
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: readme_table.sh README CASE-LIST" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
readme=$1 cases=$2

# Rows of the table as "CASE FILE", a line each name a row gives.
rows=$(awk '
    /^### / { in_table = ($0 == "### Which case shows what") ; next }
    in_table && /^\| / && !/^\| (behaviour|---)/ {
        n = split($0, cell, "|"); where = cell[n - 1]
        if (!match(where, /\(cases_[a-z_]+\.cpp\)/)) { print "? " where; next }
        file = substr(where, RSTART + 1, RLENGTH - 2)
        while (match(where, /`[^`]+`/)) { print substr(where, RSTART + 1, RLENGTH - 2), file; where = substr(where, RSTART + RLENGTH) }
    }' "$readme")
bad=0
[ -n "$rows" ] || { echo "$readme: no table \"Which case shows what\"" >&2; exit 1; }
while read -r name file; do
    if [ "$name" = "?" ]; then
        echo "$readme: a row of \"Which case shows what\" names no file (cases_NAME.cpp): $file" >&2
        bad=1; continue
    fi
    fn=$(awk -v n="$name" '$1 == n { print $2 }' "$cases")
    if [ -z "$fn" ]; then
        echo "$readme: the table names case $name, which cases.def has not: mend the row" >&2
        bad=1
    elif ! grep -qw -- "$fn" "$here/$file" 2>/dev/null; then
        echo "$readme: the table puts case $name in $file, which does not name $fn: name its file" >&2
        bad=1
    fi
done <<<"$rows"
while read -r name; do
    grep -qx "$name .*" <<<"$rows" ||
        { echo "$readme: case $name of cases.def has no row in \"Which case shows what\": add one" >&2; bad=1; }
done < <(awk '{ print $1 }' "$cases")
[ $bad -eq 0 ] && echo "the table names each of the $(grep -c . "$cases") cases of cases.def, in its file"
exit $bad
