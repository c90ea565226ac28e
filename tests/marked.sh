# Sourced by the tests that tell a run's processes by a mark in their
# environment, NAME=VALUE, which every process the run starts inherits.

# The pids of the processes that carry MARK (never the caller's own shell,
# which is given the mark only for what it starts).
marked() {   # marked NAME=VALUE
    local f
    for f in /proc/[0-9]*/environ; do
        { tr '\0' '\n' <"$f" | grep -qxF "$1"; } 2>/dev/null || continue
        f=${f#/proc/}
        echo "${f%/environ}"
    done
}

# Whether every process that carries MARK has ended within SECONDS.
marked_gone_within() {   # marked_gone_within SECONDS NAME=VALUE
    local deadline=$((SECONDS + $1))
    until [ -z "$(marked "$2")" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
