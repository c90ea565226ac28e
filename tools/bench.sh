#!/usr/bin/env bash
# Measures Pigmento under Wine on a private Xvfb, against a floor program
# run side by side in the same run, so that a busy machine slows both alike.
#   tools/bench.sh [--seconds N] [--windows N] [--changes N] [--runs N] [--soak "ARGS"]
#     --seconds  length of each CPU window (10)
#     --windows  pairs of CPU windows, pointer still and colour changing, each
#                pair with a new probe and floor (9)
#     --changes  colour changes timed for latency (200)
#     --runs     start-ups timed (10)
#     --soak     arguments of the soak case (its defaults)
# Prints a table and a last line "bench: ..."; leaves the latency plot and
# the samples in build/bench/. Reports figures only from runs that happened.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
seconds=10 windows=9 changes=200 runs=10 soak_args=()
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2 ;;
        --windows) windows=$2 ;;
        --changes) changes=$2 ;;
        --runs) runs=$2 ;;
        --soak) read -r -a soak_args <<<"$2" ;;
        *) echo "usage: tools/bench.sh [--seconds N] [--windows N] [--changes N] [--runs N] [--soak \"ARGS\"]" >&2; exit 2 ;;
    esac
    shift 2
done

bash tools/setup.sh --bench
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

out=$ROOT/build/bench
rm -rf "$out"
mkdir -p "$out"
# Copies under names of this run's own, to find their processes in /proc.
probe=$out/pgmprobe$$.exe floor=$out/pgmfloor$$.exe
cp build/win32/Pigmento.exe "$probe"
cp build/win32/pigmento-floor.exe "$floor"
bench=build/win32/pigmento-bench.exe driver=build/win32/pigmento-driver.exe

export WINEPREFIX=$ROOT/build/wine-bench
. tools/wine-session.sh
wine_session_start

# What Windows programs print ends its lines with a carriage return: every
# log is read through this, so that no figure carries one.
no_cr() { tr -d '\r'; }

run_bench() {   # MEASUREMENT N > log; fails with the log when the driver fails
    local log=$out/$1.log
    if ! wine "$(wine_path "$bench")" "$(wine_path "$probe")" "$(wine_path "$floor")" "$1" "$2" 2>&1 |
            no_cr >"$log"; then
        no_cr <"$log" >&2
        echo "bench: the $1 measurement failed; no figures" >&2
        exit 1
    fi
}

# The Linux process of a Windows program of ours: its first argument names it.
pid_of() {
    local f
    for f in /proc/[0-9]*/cmdline; do
        # A process may end while this looks: its file is then gone.
        if { tr '\0' '\n' <"$f"; } 2>/dev/null | head -n 1 | grep -qi "$1"; then
            f=${f#/proc/}
            echo "${f%/cmdline}"
            return 0
        fi
    done
    return 1
}

# A process's time on CPU in nanoseconds: the first field of each of its
# threads' schedstat (the process's own file counts its first thread only).
cpu_ns() {
    awk '{ t += $1 } END { printf "%.0f\n", t }' /proc/"$1"/task/*/schedstat
}

# The wineserver of this run's prefix: it works in a folder that Wine names
# after the prefix's device and inode, server-DEV-INODE in hexadecimal.
server_pid() {
    local dir f
    dir=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
    for f in /proc/[0-9]*/cwd; do
        if [ "$(basename "$(readlink "$f" 2>/dev/null)")" = "$dir" ]; then
            f=${f#/proc/}
            echo "${f%/cwd}"
            return 0
        fi
    done
    return 1
}

# ---- CPU: the probe and the floor side by side, in alternating windows ------------
log=$out/cpu.log
acks=$out/acks
mkdir -p "$acks"
: >"$log"
wine "$(wine_path "$bench")" "$(wine_path "$probe")" "$(wine_path "$floor")" cpu "$seconds" "$windows" \
    "$(wine_path "$acks")" >"$log" 2>&1 &
bench_pid=$!
probe_pid= floor_pid= server_pid=
deadline=$((SECONDS + 2 * windows * (seconds + 15) + 120))
marks=$((4 * windows))
: >"$out/cpu.txt"
for ((k = 0; k < marks; k++)); do
    until line=$(no_cr <"$log" | grep -m 1 "^mark $k "); do
        if ! kill -0 "$bench_pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
            no_cr <"$log" >&2
            echo "bench: the CPU measurement ended before mark $k; no figures" >&2
            exit 1
        fi
        sleep 0.01
    done
    # Each pair of windows has a new probe and a new floor.
    if [ $((k % 4)) -eq 0 ]; then
        probe_pid=$(pid_of "pgmprobe$$.exe") || { echo "bench: no probe process found" >&2; exit 1; }
        floor_pid=$(pid_of "pgmfloor$$.exe") || { echo "bench: no floor process found" >&2; exit 1; }
    fi
    if [ -z "$server_pid" ]; then
        server_pid=$(server_pid) || { echo "bench: no wineserver found for $WINEPREFIX" >&2; exit 1; }
    fi
    # "mark K PHASE WINDOW EDGE" and the three CPU times, read before the window goes on.
    echo "${line#mark $k } $(cpu_ns "$probe_pid") $(cpu_ns "$floor_pid") $(cpu_ns "$server_pid")" >>"$out/cpu.txt"
    # The probe's resident memory as Linux counts it, beside what Windows says in the soak.
    [ $k -ne 1 ] || rss_proc=$(awk '/^VmRSS/ {print $2}' "/proc/$probe_pid/status")
    touch "$acks/ack$k"
done
if ! wait "$bench_pid"; then
    no_cr <"$log" >&2
    echo "bench: the CPU measurement failed; no figures" >&2
    exit 1
fi
# One line a window: PHASE PROBE_NS FLOOR_NS SERVER_NS, each its CPU over the window.
awk '$3 == "begin" { p = $4; f = $5; w = $6 }
     $3 == "end"   { print $1, $4 - p, $5 - f, $6 - w }' "$out/cpu.txt" >"$out/windows.txt"
# PHASE: the probe's and the floor's CPU in seconds, summed over the windows;
# the ratio's median and range over the windows; the wineserver's CPU.
phase_figures() {
    awk -v ph="$1" '$1 == ph { p += $2; f += $3; w += $4; r[++n] = ($3 > 0 ? $2 / $3 : 0) }
        END {
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
            med = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
            printf "%.3f %.3f %.2f %.2f %.2f %.3f\n", p / 1e9, f / 1e9, med, r[1], r[n], w / 1e9
        }' "$out/windows.txt"
}
read -r probe_still floor_still r_still r_still_min r_still_max server_still < <(phase_figures still)
read -r probe_changing floor_changing r_changing r_changing_min r_changing_max server_changing < <(phase_figures changing)

# ---- latency and start-up ---------------------------------------------------------
run_bench latency "$changes"
awk '/^latency / {print $2}' "$out/latency.log" | sort -n >"$out/latency.txt"
n=$(wc -l <"$out/latency.txt")
[ "$n" -eq "$changes" ] || { echo "bench: $n latency samples of $changes" >&2; exit 1; }
pct() { awk -v p="$1" -v n="$n" 'NR == (int(p * (n - 1)) + 1) {print; exit}' "$out/latency.txt"; }
lat_min=$(head -n 1 "$out/latency.txt") lat_med=$(pct 0.5) lat_p95=$(pct 0.95) lat_max=$(tail -n 1 "$out/latency.txt")

run_bench startup "$runs"
median_of() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
start_window=$(awk '/^startup / {print $2}' "$out/startup.log" | median_of)
start_readout=$(awk '/^startup / {print $3}' "$out/startup.log" | median_of)
start_floor=$(awk '/^startup / {print $4}' "$out/startup.log" | median_of)
# The probe's start-up to its window over the floor's, run by run.
read -r r_start r_start_min r_start_max < <(awk '/^startup / {print $2 / $4}' "$out/startup.log" | sort -n |
    awk '{v[NR] = $1} END {printf "%.2f %.2f %.2f\n", v[int((NR + 1) / 2)], v[1], v[NR]}')

# ---- memory: the soak ---------------------------------------------------------------
if ! wine "$(wine_path "$driver")" "$(wine_path "$probe")" soak "${soak_args[@]}" 2>&1 | no_cr >"$out/soak.log"; then
    no_cr <"$out/soak.log" >&2
    echo "bench: the soak failed; no figures" >&2
    exit 1
fi
read -r rss_start rss_end rss_growth < <(no_cr <"$out/soak.log" |
    sed -n 's/.*rss start \([0-9]*\) KB, end \([0-9]*\) KB, growth \(-\{0,1\}[0-9]*\) KB.*/\1 \2 \3/p')
[ -n "${rss_growth:-}" ] || { echo "bench: the soak reported no memory figures" >&2; exit 1; }
exe_bytes=$(stat -c %s build/win32/Pigmento.exe)

# ---- the plot: the probe's latency against the floor's ------------------------------
gnuplot <<EOF
set terminal png size 640,400
set output "$out/latency.png"
set title "Colour change to readout, $n changes"
set xlabel "latency (ms)"
set ylabel "share of changes seen"
set xrange [0:$(awk -v m="$lat_max" 'BEGIN { print (m > 120 ? int(m) + 10 : 130) }')]
set yrange [0:1.05]
set key bottom right
set grid
# A 100 ms sampler sees a change at a time spread evenly over the next 100 ms.
plot "$out/latency.txt" using 1:((\$0 + 1) / $n) with steps lw 2 title "Pigmento", \
     "-" using 1:2 with lines dt 2 lw 2 title "floor: a 100 ms sampler"
0 0
100 1
1000 1
e
EOF

cat <<EOF

Pigmento under Wine, $(nproc) cores; CPU in $windows windows of $seconds s a phase, against the floor
                           probe        floor        probe/floor: median (range)    wineserver
  CPU, pointer still       ${probe_still} s      ${floor_still} s      $r_still ($r_still_min-$r_still_max)              ${server_still} s
  CPU, colour changing     ${probe_changing} s      ${floor_changing} s      $r_changing ($r_changing_min-$r_changing_max)              ${server_changing} s
  latency (ms), $n changes  min $lat_min  median $lat_med  p95 $lat_p95  max $lat_max   (floor: median 50, max 100)
  start-up (ms), $runs runs    to window $start_window  to first readout $start_readout; floor to window $start_floor   (medians)
                           probe/floor to window: $r_start ($r_start_min-$r_start_max)
  resident memory          start $rss_start KB, after the soak $rss_end KB (growth $rss_growth KB over the colour changes and pauses); /proc VmRSS $rss_proc KB
  exe                      $exe_bytes bytes
  plot                     $out/latency.png

bench: cpu-still $r_still ($r_still_min-$r_still_max), cpu-changing $r_changing ($r_changing_min-$r_changing_max), latency median $lat_med p95 $lat_p95 max $lat_max ms, startup $start_window ms, startup-ratio $r_start ($r_start_min-$r_start_max), rss-growth $rss_growth KB, exe $exe_bytes bytes
EOF
