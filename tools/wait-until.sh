# Sourced by the scripts and tests that wait for a state with a deadline.

# Polls until COMMAND succeeds, for at most SECONDS; fails if it never does.
# Timed in microseconds: bash's SECONDS counts whole seconds, so a deadline
# from it passed up to a second early.
wait_until() {   # wait_until SECONDS COMMAND...
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME//[!0-9]/}" -lt $deadline ] || return 1
        sleep 0.05
    done
}
