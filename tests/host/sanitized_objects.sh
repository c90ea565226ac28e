#!/usr/bin/env bash
# Every object of the program's sources and of the stand-in is built with
# AddressSanitizer and UBSan, as the tests assume:
#   sanitized_objects.sh ARCHIVE...
# AddressSanitizer shows in the code itself: an object built with it calls
# the runtime (__asan_*). UBSan calls its runtime only where a check is
# needed, so for both the options are read from what GCC records in each
# object's debug information (DW_AT_producer), in order, later ones winning.
set -euo pipefail
status=0 objects=0
for archive in "$@"; do
    while IFS= read -r member; do
        objects=$((objects + 1))
        obj="$archive($member)"
        # Counted by awk itself: grep -q would end the pipe early, a failure under pipefail.
        calls=$(nm "$archive" 2>/dev/null |
            awk -v m="$member:" '$0 == m { on = 1; next } /:$/ { on = 0 } on && / U __asan_/ { n++ } END { print n + 0 }')
        if [ "$calls" -eq 0 ]; then
            echo "$obj: calls no AddressSanitizer runtime: built without it"
            status=1
        fi
        producer=$(readelf --debug-dump=info --dwarf-depth=1 "$archive" 2>/dev/null |
            awk -v f="File: $obj" '$0 == f { on = 1; next } /^File:/ { on = 0 } on && /DW_AT_producer/ && !done { print; done = 1 }')
        if [ -z "$producer" ]; then
            echo "$obj: no record of its compiler options (built without -g?)"
            status=1
            continue
        fi
        declare -A on=()
        for opt in $producer; do
            case $opt in
                -fsanitize=*) IFS=, read -ra list <<<"${opt#-fsanitize=}"; for s in "${list[@]}"; do on[$s]=1; done ;;
                -fno-sanitize=*) IFS=, read -ra list <<<"${opt#-fno-sanitize=}"; for s in "${list[@]}"; do unset "on[$s]"; done ;;
            esac
        done
        for s in address undefined; do
            [ -n "${on[$s]:-}" ] || { echo "$obj: built without -fsanitize=$s"; status=1; }
        done
        unset on
    done < <(ar t "$archive")
done
if [ $objects -eq 0 ]; then
    echo "no objects in $*"
    exit 1
fi
[ $status -ne 0 ] || echo "all $objects objects built with AddressSanitizer and UBSan"
exit $status
