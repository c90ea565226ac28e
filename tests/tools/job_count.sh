#!/usr/bin/env bash
# The nested builds of the presets (cmake/build-preset.cmake) take the job
# count the caller set in CMAKE_BUILD_PARALLEL_LEVEL (tools/jobs.sh
# exports it), before their preset's own, and the preset's without it:
# shown by what make is told, on a project of one target that prints it.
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
for given in 3 ''; do
    want=${given:-7}
    said=$(env -u MAKEFLAGS -u CMAKE_BUILD_PARALLEL_LEVEL ${given:+CMAKE_BUILD_PARALLEL_LEVEL=$given} \
               cmake -DSOURCE="$work" -DPRESETS=p -P "$1/cmake/build-preset.cmake" 2>&1) || true
    flags=$(sed -n 's/^make-flags: //p' <<<"$said")
    if ! [[ " $flags " == *" -j$want "* ]]; then
        echo "FAILED: with CMAKE_BUILD_PARALLEL_LEVEL=${given:-(unset)}, make was told \"$flags\", want -j$want"
        echo "$said"
        status=1
    fi
done
[ $status -ne 0 ] || echo "a nested preset build takes CMAKE_BUILD_PARALLEL_LEVEL, else its preset's jobs"
exit $status
