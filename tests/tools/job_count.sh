#!/usr/bin/env bash
# The nested builds of the presets (cmake/build-preset.cmake) take the job
# count of the make that runs them (its -jN in MAKEFLAGS: cmake --build -j N,
# or CMAKE_BUILD_PARALLEL_LEVEL), or else the one the caller set in
# CMAKE_BUILD_PARALLEL_LEVEL, before their preset's own, and the preset's
# without either: shown by what make is told, on a project of one target
# that prints it.
#   job_count.sh CHECKOUT
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(jobs NONE)
add_custom_target(show ALL COMMAND echo "make-flags: $(MAKEFLAGS)")
CMAKE
cat >"$work/CMakePresets.json" <<'JSON'
{ "version": 3,
  "configurePresets": [ { "name": "p", "binaryDir": "${sourceDir}/build/p", "generator": "Unix Makefiles" } ],
  "buildPresets": [ { "name": "p", "configurePreset": "p", "jobs": 7 } ] }
JSON
status=0
# The outer make's flags, the caller's level, and the count the nested
# make must be told.
while read -r outer level want; do
    [ "$outer" != - ] || outer=
    [ "$level" != - ] || level=
    said=$(env -u MAKEFLAGS -u CMAKE_BUILD_PARALLEL_LEVEL ${outer:+MAKEFLAGS="s $outer --jobserver-auth=3,4"} \
               ${level:+CMAKE_BUILD_PARALLEL_LEVEL=$level} \
               cmake -DSOURCE="$work" -DPRESETS=p -P "$1/cmake/build-preset.cmake" 2>&1) || true
    flags=$(sed -n 's/^make-flags: //p' <<<"$said")
    if ! [[ " $flags " == *" -j$want "* ]]; then
        echo "FAILED: under a make of flags \"${outer:-(none)}\", with CMAKE_BUILD_PARALLEL_LEVEL=${level:-(unset)}, make was told \"$flags\", want -j$want"
        echo "$said"
        status=1
    fi
done <<'ROWS'
-j2 - 2
-j2 5 2
- 3 3
- - 7
ROWS
[ $status -ne 0 ] || echo "a nested preset build takes its make's -jN, else CMAKE_BUILD_PARALLEL_LEVEL, else its preset's jobs"
exit $status
