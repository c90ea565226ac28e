#!/usr/bin/env bash
# Under pipefail, a pipeline whose reader may stop before its writer has
# written all (grep -q or -m at its first match, head) fails at random:
# the writer's next write meets SIGPIPE and the pipeline's status is 141,
# more often the busier the machine. So a condition that held is taken for
# one that did not, or set -e ends the script. No script of the project
# has such a pipeline: the text goes to the reader whole (grep -q <<<"$(...)"),
# or the reader reads to the end (awk 'NR == 1').
#   pipelines.sh CHECKOUT
set -euo pipefail
cd "$1"
found=$(find tools tests .ci -type f \( -name '*.sh' -o -path .ci/run \) ! -name pipelines.sh -print0 |
    xargs -0 grep -nHE '(^|[^|])[|][[:space:]]*(grep\b[^|]*[[:space:]]-[A-Za-z]*[qm]|head\b)' || true)
if [ -n "$found" ]; then
    echo "pipelines whose reader may stop early, which under pipefail fail at random (SIGPIPE):"
    echo "$found"
    exit 1
fi
echo "no pipeline has a reader that may stop early"
