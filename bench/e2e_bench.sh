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
plghost=$build/host/plghost
standins_bin=$build/host/plg-standins
for program in "$plghost" "$standins_bin"; do
  [[ -x $program ]] || { echo "e2e_bench: $program is not built" >&2; exit 1; }
done
plugin_files=("$build"/Plugins/*.plg)
[[ -e ${plugin_files[0]} ]] || { echo "e2e_bench: no plug-ins in $build/Plugins" >&2; exit 1; }
[[ $links =~ ^[1-9][0-9]*$ ]] || { echo "e2e_bench: LINKS wants a positive number" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-bench-XXXXXX")
standins=
stop_standins() {
  if [[ -n $standins ]]; then
    kill "$standins" 2>/dev/null || true
    wait "$standins" 2>/dev/null || true
    standins=
  fi
}
trap 'stop_standins; rm -rf "$work"' EXIT

# The stand-ins on free ports of 127.0.0.1; their HOST:PORT:ADDR lines end with "ready".
"$standins_bin" >"$work/standins.out" 2>"$work/standins.err" &
standins=$!
for _ in $(seq 200); do
  grep -qsx ready "$work/standins.out" && break
  kill -0 "$standins" 2>/dev/null || break
  sleep 0.05
done
grep -qsx ready "$work/standins.out" || { echo "e2e_bench: the stand-ins did not start" >&2; cat "$work/standins.err" >&2; exit 1; }
resolve=()
while read -r line; do [[ $line == ready ]] || resolve+=(--resolve "$line"); done <"$work/standins.out"
port() { grep "^$1:" "$work/standins.out" | cut -d: -f2; }

# A plug-in folder of copies, with two accounts where a service accepts two,
# so the accounts rotate on disk as in real use.
mkdir "$work/Plugins"
cp "${plugin_files[@]}" "$work/Plugins/"
printf 'demo:demo-pass\r\nalice:wonderland\r\n' >"$work/Plugins/DravikL.txt"
printf '100200:demo-pass\r\n100300:wonderland\r\n' >"$work/Plugins/QuillaxL.txt"
printf '4111222233334444\r\n4222333344445555\r\n' >"$work/Plugins/BrondelL.txt"
printf '7700112233\r\n' >"$work/Plugins/MarzetL.txt"
printf 'demo:demo-pass\r\nalice:wonderland\r\n' >"$work/Plugins/CorvathL.txt"
printf 'demo:demo-pass\r\nalice:wonderland\r\n' >"$work/Plugins/PellitonL.txt"

# The links: the six services in turn, each going through the files that it
# hands out (DravikP's locked file with its password in the link).
ids=(demo small flaky locked)
{
  for ((i = 0; i < links; i++)); do
    id=${ids[$((i / 6 % 4))]}
    case $((i % 6)) in
      0) if [[ $id == locked ]]; then echo "http://sesame@dravik.ru:$(port dravik.ru)/file/locked"
         else echo "http://dravik.ru:$(port dravik.ru)/file/$id"; fi ;;
      1) echo "http://quillax.com:$(port quillax.com)/f/$id" ;;
      2) echo "http://brondel.ru:$(port brondel.ru)/file/$id" ;;
      3) echo "http://marzet.com:$(port marzet.com)/$id" ;;
      4) echo "http://corvath.com:$(port corvath.com)/file/$id" ;;
      5) echo "http://pelliton.ru:$(port pelliton.ru)/get/$id" ;;
    esac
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
