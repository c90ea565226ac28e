# Sourced by the tests that tell a run's processes by a mark in their
# environment, NAME=VALUE, which every process the run starts inherits.
# Such a test runs in a box of its own (tools/box.sh), so the scan
# meets its own processes only.

# The pids of the processes that carry MARK (never the caller's own shell,
# which is given the mark only for what it starts).
marked() {   # marked NAME=VALUE
    local f
    for f in /proc/[0-9]*/environ; do
        grep -qsxzF "$1" "$f" || continue
        f=${f#/proc/}
        echo "${f%/environ}"
    done
}

# Whether no process carries MARK, for wait_until (tools/wait-until.sh).
none_marked() {   # none_marked NAME=VALUE
    [ -z "$(marked "$1")" ]
}
