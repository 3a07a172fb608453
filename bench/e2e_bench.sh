#!/usr/bin/env bash
# End-to-end benchmark: plghost resolves 1,000 links, spread evenly over the
# six plug-ins, against the local stand-ins on loopback, in one run. Prints
# links per second, the plug-ins' own CPU time as a share of the wall time
# (the goal: under 2%) and of plghost's CPU time, and the peak memory of
# plghost and of the stand-ins.
#
#   bench/e2e_bench.sh [BUILD_DIR]      (default: build; LINKS=N to change the count)
#
# Builds nothing: plghost, plg-standins and the plug-ins must be built in
# BUILD_DIR. Fails (exit 1) unless every link resolves to a direct link.
# plghost runs with --interval 0 (the stand-ins need no protection from
# floods) and a state file of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
links=${LINKS:-1000}
name=e2e_bench
source "$root/bench/standins.sh"
require_build
[[ $links =~ ^[1-9][0-9]*$ ]] || { echo "e2e_bench: LINKS wants a positive number" >&2; exit 1; }

start_work
start_standins

make_plugin_folder

# The links: the services in turn, each going through the files that it
# hands out (the first's locked file with its password in the link, which
# only DravikP, first in the list, takes).
ids=(demo small flaky locked)
{
  for ((i = 0; i < links; i++)); do
    id=${ids[$((i / ${#services[@]} % 4))]}
    if ((i % ${#services[@]} == 0)) && [[ $id == locked ]]; then
      echo "http://sesame@dravik.ru:$(port dravik.ru)/file/locked"
    else
      link $((i % ${#services[@]})) "$id"
    fi
  done
} >"$work/links"

echo "== plghost resolve: $links links over the six plug-ins, one run"
status=0
"$plghost" --plugins "$work/Plugins" "${resolve[@]}" --interval 0 --state "$work/state.json" \
  resolve --batch "$work/links" --no-wait --stats \
  >"$work/out" 2>"$work/err" || status=$?
standins_peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$standins/status" 2>/dev/null || true)
stop_standins

# Every line must be a direct link on the stand-ins' download path; any
# verdict line ("LINK: VERDICT") or a missing line fails the run.
failed=$(grep -cvE '^http://[^ ]+/dl/[^ ]+$' "$work/out" || true)
lines=$(wc -l <"$work/out")
if ((status != 0 || failed != 0 || lines != links)); then
  echo "e2e_bench: FAILED: exit $status, $lines lines for $links links, $failed not a direct link" >&2
  grep -vE '^http://[^ ]+/dl/[^ ]+$' "$work/out" | head -5 >&2 || true
  grep -v '^plghost: stats: ' "$work/err" | head -5 >&2 || true
  exit 1
fi

figure() { sed -n "s/^plghost: stats: $1.*/\\1/p" "$work/err"; }
resolved=$(figure '\([0-9]*\) of [0-9]* links resolved')
wall=$(figure 'wall time \([0-9.]*\) s')
cpu=$(figure 'cpu time \([0-9.]*\) s (')
plugin_cpu=$(figure 'plug-in cpu time \([0-9.]*\) s')
peak=$(figure 'peak memory \([0-9]*\) KiB')
[[ $resolved == "$links" && -n $wall && -n $cpu && -n $plugin_cpu && -n $peak ]] ||
  { echo "e2e_bench: FAILED: no usable --stats lines" >&2; cat "$work/err" >&2; exit 1; }

awk -v n="$resolved" -v wall="$wall" -v cpu="$cpu" -v plug="$plugin_cpu" -v peak="$peak" \
    -v standins="${standins_peak:-}" 'BEGIN {
  printf "links resolved            %d of %d\n", n, n
  printf "wall time (baseline)      %.3f s\n", wall
  printf "links per second          %.1f\n", n / wall
  printf "plghost cpu time          %.3f s = %.2f%% of the wall time\n", cpu, 100 * cpu / wall
  printf "plug-ins cpu time         %.4f s = %.3f%% of the wall time (goal: under 2%%), %.1f%% of plghost cpu time\n",
         plug, 100 * plug / wall, 100 * plug / cpu
  printf "plug-ins cpu per link     %.1f us\n", 1e6 * plug / n
  printf "plghost peak memory       %.1f MiB\n", peak / 1024
  if (standins != "") printf "stand-ins peak memory     %.1f MiB\n", standins / 1024
  if (100 * plug / wall >= 2) print "note: the plug-ins used 2% of the wall time or more"
}'
