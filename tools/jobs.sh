# Sourced by the scripts that build or run tests: how many jobs at once.
# One number reaches every build and ctest they start, the nested builds
# of the presets (cmake/build-preset.cmake) and the copies of the tree
# included: JOBS is the -j the script was given, or else
# CMAKE_BUILD_PARALLEL_LEVEL, or else CTEST_PARALLEL_LEVEL, or else the
# cores this process may use. Both variables are exported with it, so
# what the script starts takes the same count.
#   jobs_from [N]   N: the script's -j, if it was given one
jobs_from() {
    JOBS=${1:-${CMAKE_BUILD_PARALLEL_LEVEL:-${CTEST_PARALLEL_LEVEL:-}}}
    [ -n "$JOBS" ] || JOBS=$(nproc 2>/dev/null || echo 2)
    if ! [[ $JOBS =~ ^[1-9][0-9]{0,3}$ ]]; then
        echo "$JOBS jobs: want a whole number, 1 to 9999 (from -j, CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL)" >&2
        return 2
    fi
    export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS CTEST_PARALLEL_LEVEL=$JOBS
}
