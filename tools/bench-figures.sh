#!/usr/bin/env bash
# Every figure of the benchmark, from the samples tools/bench.sh leaves in
# DIR; prints the table and the closing "bench: ..." line, or with
# --markdown the table of docs/performance.md.
#   bench-figures.sh [--markdown] DIR
# DIR holds:
#   windows.txt  one CPU window a line: PHASE PROBE_NS FLOOR_NS SERVER_NS
#                (PHASE still or changing; each the CPU time over the window)
#   latency.txt  one colour change a line: its latency in ms
#   startup.txt  one pair of start-ups a line: TO_WINDOW_MS TO_READOUT_MS
#                FLOOR_TO_WINDOW_MS [WHICH-RAN-FIRST]
#   facts        NAME=VALUE lines: cores period (the probe's, in ms) seconds
#                rss_start rss_end rss_growth rss_proc exe_bytes plot
# Statistics are GNU datamash's: the median of an even count is the mean of
# the two middle values, and a percentile interpolates between neighbours.
# A CPU ratio is the ratio of the two medians; its range is the least and
# the greatest of the window-by-window ratios. The start-up ratio is the
# median of the pair-by-pair ratios, which a probe and a floor started side
# by side share a machine's moment; its range is the 95 % confidence range
# of that median, the ratios of ranks n/2 - 0.98 sqrt(n) and
# n/2 + 1 + 0.98 sqrt(n) in order, which narrows as the pairs grow.
set -euo pipefail
markdown=0
[ "${1:-}" != --markdown ] || { markdown=1; shift; }
dir=${1:?usage: bench-figures.sh [--markdown] DIR}
for f in windows.txt latency.txt startup.txt facts; do
    [ -s "$dir/$f" ] || { echo "bench: no samples in $dir/$f" >&2; exit 1; }
done
declare -A fact
while IFS='=' read -r name value; do
    [ -n "$name" ] && fact[$name]=$value
done <"$dir/facts"
for name in cores period seconds rss_start rss_end rss_growth rss_proc exe_bytes plot; do
    [ -n "${fact[$name]:-}" ] || { echo "bench: no $name in $dir/facts" >&2; exit 1; }
done

stat_of() {   # stat_of OPERATIONS < column: datamash's figures, tab-separated
    datamash "$@"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# fixed VALUE PLACES [DIVISOR]
fixed() { awk -v v="$1" -v d="$2" -v s="${3:-1}" 'BEGIN { printf "%.*f", d, v / s }'; }

# PHASE: the probe's, the floor's and the server's CPU in seconds, summed over
# the windows; the probe/floor ratio of the medians, and its range.
phase() {
    local rows probe floor server med_p med_f rmin rmax
    rows=$(awk -v ph="$1" '$1 == ph' "$dir/windows.txt")
    [ -n "$rows" ] || { echo "bench: no $1 windows" >&2; exit 1; }
    read -r probe floor server med_p med_f < <(awk '{ print $2, $3, $4 }' <<<"$rows" |
        stat_of -W sum 1 sum 2 sum 3 median 1 median 2)
    read -r rmin rmax < <(awk '{ print ($3 > 0 ? $2 / $3 : 0) }' <<<"$rows" | stat_of min 1 max 1)
    echo "$(fixed "$probe" 3 1e9) $(fixed "$floor" 3 1e9) $(ratio "$med_p" "$med_f") $(fixed "$rmin" 2)" \
         "$(fixed "$rmax" 2) $(fixed "$server" 3 1e9)"
}
read -r probe_still floor_still r_still r_still_min r_still_max server_still < <(phase still)
read -r probe_changing floor_changing r_changing r_changing_min r_changing_max server_changing < <(phase changing)

n=$(wc -l <"$dir/latency.txt")
read -r lat_min lat_med lat_p95 lat_max < <(stat_of min 1 median 1 perc:95 1 max 1 <"$dir/latency.txt")
lat_med=$(fixed "$lat_med" 1) lat_p95=$(fixed "$lat_p95" 1)

runs=$(wc -l <"$dir/startup.txt")
read -r start_window start_readout start_floor < <(stat_of -W median 1 median 2 median 3 <"$dir/startup.txt")
# The ratios in order; the median, as datamash takes it, and its range.
read -r r_start rs_min rs_max < <(awk '{ print ($3 > 0 ? $1 / $3 : 0) }' "$dir/startup.txt" | sort -g |
    awk '{ r[NR] = $1 }
         END { n = NR; m = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
               lo = int(n / 2 - 0.98 * sqrt(n)); hi = n / 2 + 1 + 0.98 * sqrt(n)
               if (hi > int(hi)) hi = int(hi) + 1
               if (lo < 1) lo = 1; if (hi > n) hi = n
               printf "%.2f %.2f %.2f\n", m, r[lo], r[hi] }')
windows=$(awk '$1 == "still"' "$dir/windows.txt" | wc -l)

# --markdown: the same figures as the table of docs/performance.md, which
# is that table of one run, copied whole.
thousands() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
ms() { fixed "$1" 1; }
if [ $markdown -eq 1 ]; then
    growth=$(thousands "${fact[rss_growth]}")
    [ "${growth#-}" != "$growth" ] || growth=+$growth
    cat <<EOF
| measure | Pigmento | floor | ratio (range) | wineserver |
| --- | --- | --- | --- | --- |
| CPU, pointer still, $windows windows of ${fact[seconds]} s | ${probe_still} s | ${floor_still} s | $r_still ($r_still_min-$r_still_max) | ${server_still} s |
| CPU, colour changing on every tick, $windows windows of ${fact[seconds]} s | ${probe_changing} s | ${floor_changing} s | $r_changing ($r_changing_min-$r_changing_max) | ${server_changing} s |
| latency, colour change to readout ($n changes) | median $lat_med ms, p95 $lat_p95 ms, max $(ms "$lat_max") ms | median $((fact[period] / 2)) ms, max ${fact[period]} ms | | |
| start-up to the window's face on screen ($runs pairs, medians) | $(ms "$start_window") ms | $(ms "$start_floor") ms | $r_start ($rs_min-$rs_max) | |
| start-up to first readout (median of $runs) | $(ms "$start_readout") ms | | | |
| resident memory before / after the soak's colour changes and pauses | $(thousands "${fact[rss_start]}") KB / $(thousands "${fact[rss_end]}") KB ($growth KB) | | | |
| exe | $(thousands "${fact[exe_bytes]}") bytes | | | |
EOF
    exit 0
fi

cat <<EOF

Pigmento under Wine, ${fact[cores]} cores; CPU in $windows windows of ${fact[seconds]} s a phase, against the floor
                           probe        floor        probe/floor: ratio of medians (range)    wineserver
  CPU, pointer still       ${probe_still} s      ${floor_still} s      $r_still ($r_still_min-$r_still_max)              ${server_still} s
  CPU, colour changing     ${probe_changing} s      ${floor_changing} s      $r_changing ($r_changing_min-$r_changing_max)              ${server_changing} s
  latency (ms), $n changes  min $lat_min  median $lat_med  p95 $lat_p95  max $lat_max   (floor: median $((fact[period] / 2)), max ${fact[period]})
  start-up (ms), $runs pairs   to window $start_window  to first readout $start_readout; floor to window $start_floor   (medians)
                           probe/floor to window: median of the pairs' ratios $r_start (95 % range $rs_min-$rs_max)
  resident memory          start ${fact[rss_start]} KB, after the soak ${fact[rss_end]} KB (growth ${fact[rss_growth]} KB over the colour changes and pauses); /proc VmRSS ${fact[rss_proc]} KB
  exe                      ${fact[exe_bytes]} bytes
  plot                     ${fact[plot]}

bench: cpu-still $r_still ($r_still_min-$r_still_max), cpu-changing $r_changing ($r_changing_min-$r_changing_max), latency median $lat_med p95 $lat_p95 max $lat_max ms, startup $start_window ms, startup-ratio $r_start ($rs_min-$rs_max), rss-growth ${fact[rss_growth]} KB, exe ${fact[exe_bytes]} bytes
EOF
