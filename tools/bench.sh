#!/usr/bin/env bash
# Measures Pigmento under Wine in a session of its own (tools/wine-session.sh
# running bench-in-session.sh), on its Xvfb, against a floor program run
# side by side in the same run, so that a busy machine slows both alike.
#   tools/bench.sh [--seconds N] [--windows N] [--changes N] [--runs N] [--soak "ARGS"]
#     --seconds  length of each CPU window (10)
#     --windows  pairs of CPU windows, pointer still and colour changing, each
#                pair with a new probe and floor (9)
#     --changes  colour changes timed for latency (200)
#     --runs     pairs of start-ups timed, the probe's and the floor's (60)
#     --soak     arguments of the soak case (its defaults)
# Prints a table and a last line "bench: ..."; leaves the latency plot and
# the samples in build/bench/. Reports figures only from runs that happened.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
seconds=10 windows=9 changes=200 runs=60 soak_args=()
usage() {   # usage MISTAKE
    echo "tools/bench.sh: $1" >&2
    echo "usage: tools/bench.sh [--seconds N] [--windows N] [--changes N] [--runs N] [--soak \"ARGS\"]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
        --seconds | --windows | --changes | --runs | --soak) [ $# -ge 2 ] || usage "$1 needs a value" ;;
        *) usage "no option $1" ;;
    esac
    case $1 in
        --seconds | --windows | --changes | --runs)
            [[ $2 =~ ^[1-9][0-9]{0,5}$ ]] || usage "$1 $2: want a whole number, 1 to 999999"
            printf -v "${1#--}" %s "$2" ;;
        --soak) read -r -a soak_args <<<"$2" ;;
        *) usage "no option $1" ;;
    esac
    shift 2
done

. tools/jobs.sh
jobs_from
out=$ROOT/build/bench
bash tools/setup.sh --bench
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$JOBS" >/dev/null
# One bench a checkout at a time, from its measurements to its figures.
mkdir -p "$out"
exec {lock}>"$out.lock"
flock -n "$lock" || { echo "Another tools/bench.sh is using $out; try again once it has ended." >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
bash tools/wine-session.sh 96 -- bash tools/bench-in-session.sh "$seconds" "$windows" "$changes" "$runs" \
    ${soak_args[@]+"${soak_args[@]}"}
# The probe's period, as the bench was built with it: the floors follow it.
period=$(awk -F= '$1 == "period" { print $2 }' "$out/facts")
n=$(wc -l <"$out/latency.txt")

# ---- the plot: the probe's latency against the floor's ------------------------------
gnuplot <<EOF
set terminal png size 640,400
set output "$out/latency.png"
set title "Colour change to readout, $n changes"
set xlabel "latency (ms)"
set ylabel "share of changes seen"
set xrange [0:$(sort -n "$out/latency.txt" | tail -n 1 | awk -v p="$period" '{ print ($1 > 1.2 * p ? int($1) + 10 : int(1.3 * p)) }')]
set yrange [0:1.05]
set key bottom right
set grid
# A sampler of the probe's period sees a change at a time spread evenly
# over the next period.
plot "< sort -n $out/latency.txt" using 1:((\$0 + 1) / $n) with steps lw 2 title "Pigmento", \
     "-" using 1:2 with lines dt 2 lw 2 title "floor: a $period ms sampler"
0 0
$period 1
1000 1
e
EOF

bash tools/bench-figures.sh --markdown "$out" >"$out/figures.md"
bash tools/bench-figures.sh "$out"
echo "The table of docs/performance.md, from these figures: $out/figures.md"
