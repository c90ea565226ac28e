#!/usr/bin/env bash
# The measurements of tools/bench.sh, in its Wine session: the CPU of the
# probe and its floor side by side, the latency, the start-ups and the
# soak's memory, as samples and facts in build/bench/, where tools/bench.sh
# makes the figures. Its CPU times are read from the box's /proc, where
# the copies run under names of their own.
#   bench-in-session.sh SECONDS WINDOWS CHANGES RUNS [SOAK_ARG...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. tools/wine-path.sh
. tools/wait-until.sh
seconds=$1 windows=$2 changes=$3 runs=$4
shift 4
soak_args=("$@")
out=$ROOT/build/bench
# The CPU floor ticks as the probe does; start-up is timed against the
# template floor, which opens the probe's own dialog and does nothing.
probe=$out/pgmprobe.exe floor=$out/pgmfloor.exe start_floor=$out/pgmstart.exe
bench=build/win32/pigmento-bench.exe driver=build/win32/pigmento-driver.exe
cp build/win32/Pigmento.exe "$probe"
cp build/win32/pigmento-cpu-floor.exe "$floor"
cp build/win32/pigmento-template-floor.exe "$start_floor"

run_bench() {   # MEASUREMENT N FLOOR > log; fails with the log when the driver fails
    local log=$out/$1.log
    if ! wine "$(wine_path "$bench")" "$(wine_path "$probe")" "$(wine_path "$3")" "$1" "$2" >"$log" 2>&1; then
        cat "$log" >&2
        echo "bench: the $1 measurement failed; no figures" >&2
        exit 1
    fi
}

# The Linux process of a Windows program of ours: its first argument names it.
pid_of() {
    local f
    for f in /proc/[0-9]*/cmdline; do
        # A process may end while this looks: its file is then gone.
        local first=
        IFS= read -r -d '' first <"$f" 2>/dev/null || true
        if grep -qi "$1" <<<"$first"; then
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
# Mark K's line, into line; or the driver has ended without it.
mark_seen() {   # mark_seen K
    line=$(grep -m 1 "^mark $1 " "$log") || ! kill -0 "$bench_pid" 2>/dev/null
}
: >"$out/cpu.txt"
for ((k = 0; k < marks; k++)); do
    if ! wait_until "$((deadline - SECONDS))" mark_seen "$k" || [ -z "$line" ]; then
        cat "$log" >&2
        echo "bench: the CPU measurement ended before mark $k; no figures" >&2
        exit 1
    fi
    # Each pair of windows has a new probe and a new floor.
    if [ $((k % 4)) -eq 0 ]; then
        probe_pid=$(pid_of pgmprobe.exe) || { echo "bench: no probe process found" >&2; exit 1; }
        floor_pid=$(pid_of pgmfloor.exe) || { echo "bench: no floor process found" >&2; exit 1; }
    fi
    if [ -z "$server_pid" ]; then
        # The box's one wineserver, by the folder it works in.
        server_pid=$(find /proc/[0-9]*/cwd -maxdepth 0 -lname '*/server-*' -printf '%h\n' 2>/dev/null | awk 'NR == 1')
        server_pid=${server_pid#/proc/}
        [ -n "$server_pid" ] || { echo "bench: no wineserver found in the box" >&2; exit 1; }
    fi
    # "mark K PHASE WINDOW EDGE" and the three CPU times, read before the window goes on.
    echo "${line#mark $k } $(cpu_ns "$probe_pid") $(cpu_ns "$floor_pid") $(cpu_ns "$server_pid")" >>"$out/cpu.txt"
    # The probe's resident memory as Linux counts it, beside what Windows says in the soak.
    [ $k -ne 1 ] || rss_proc=$(awk '/^VmRSS/ {print $2}' "/proc/$probe_pid/status")
    touch "$acks/ack$k"
done
if ! wait "$bench_pid"; then
    cat "$log" >&2
    echo "bench: the CPU measurement failed; no figures" >&2
    exit 1
fi
# One line a window: PHASE PROBE_NS FLOOR_NS SERVER_NS, each its CPU over the window.
awk '$3 == "begin" { p = $4; f = $5; w = $6 }
     $3 == "end"   { print $1, $4 - p, $5 - f, $6 - w }' "$out/cpu.txt" >"$out/windows.txt"

# ---- latency and start-up ---------------------------------------------------------
run_bench latency "$changes" "$floor"
awk '/^latency / {print $2}' "$out/latency.log" >"$out/latency.txt"
n=$(wc -l <"$out/latency.txt")
[ "$n" -eq "$changes" ] || { echo "bench: $n latency samples of $changes" >&2; exit 1; }
# The probe's period, as the bench was built with it: the floors follow it.
period=$(awk '/^period [0-9]+$/ { print $2; exit }' "$out/latency.log")
[ -n "$period" ] || { echo "bench: the latency measurement gave no period" >&2; exit 1; }

run_bench startup "$runs" "$start_floor"
awk '/^startup / {print $2, $3, $4, $5}' "$out/startup.log" >"$out/startup.txt"

# ---- memory: the soak ---------------------------------------------------------------
if ! wine "$(wine_path "$driver")" "$(wine_path "$probe")" soak "${soak_args[@]}" >"$out/soak.log" 2>&1; then
    cat "$out/soak.log" >&2
    echo "bench: the soak failed; no figures" >&2
    exit 1
fi
read -r rss_start rss_end rss_growth < <(
    sed -n 's/.*rss start \([0-9]*\) KB, end \([0-9]*\) KB, growth \(-\{0,1\}[0-9]*\) KB.*/\1 \2 \3/p' "$out/soak.log")
[ -n "${rss_growth:-}" ] || { echo "bench: the soak reported no memory figures" >&2; exit 1; }
cat >"$out/facts" <<EOF
cores=$(nproc)
period=$period
seconds=$seconds
rss_start=$rss_start
rss_end=$rss_end
rss_growth=$rss_growth
rss_proc=$rss_proc
exe_bytes=$(stat -c %s build/win32/Pigmento.exe)
plot=$out/latency.png
EOF

