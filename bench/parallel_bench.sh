#!/usr/bin/env bash
# Parallel download benchmark: 48 links of 8 MiB (eight per service) fetched
# with `plghost download -j 4` against the local stand-ins, resolving
# included, and the same 48 files' direct links (resolved beforehand, not
# counted) fetched by `aria2c -j 4`, the baseline, in the same run. Prints
# both wall times and their ratio (the goal: plghost within 1.15 times
# aria2c's time). Each side runs ROUNDS times (default 3), alternating; the
# best time of each counts.
#
#   bench/parallel_bench.sh [BUILD_DIR]      (default: build)
#
# Builds nothing: plghost, plg-standins and the plug-ins must be built in
# BUILD_DIR; aria2c comes from Debian's aria2 package (.ci/setup). plghost
# runs with --interval 0: the stand-ins need no protection from floods.
# Fails (exit 1) unless every file arrives whole on both sides.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${ROUNDS:-3}
jobs=4
per_service=8
name=parallel_bench
source "$root/bench/standins.sh"
require_build
command -v aria2c >/dev/null || { echo "parallel_bench: aria2c is missing (bash .ci/setup installs it)" >&2; exit 1; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "parallel_bench: ROUNDS wants a positive number" >&2; exit 1; }

start_work
count=$((${#services[@]} * per_service))
start_standins --copies "$count"

make_plugin_folder

# Service k serves the copies 8k+1 to 8k+8, so all names differ; the
# services take turns in the list.
{
  for ((i = 0; i < per_service; i++)); do
    for ((k = 0; k < ${#services[@]}; k++)); do
      link "$k" "copy$((k * per_service + i + 1))"
    done
  done
} >"$work/links"

host=("$plghost" --plugins "$work/Plugins" "${resolve[@]}" --no-wait --interval 0 --state "$work/state.json")
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Every file there, 8 MiB, with the demo file's bytes.
check() {
  local dir=$1 files
  files=$(find "$dir" -type f -name 'copy*.bin' | wc -l)
  ((files == count)) || { echo "parallel_bench: FAILED: $files of $count files in $dir" >&2; exit 1; }
  local sums
  sums=$(cd "$dir" && sha256sum copy*.bin | cut -d' ' -f1 | sort -u)
  [[ $(wc -l <<<"$sums") == 1 && $(stat -c %s "$dir/copy1.bin") == 8388608 ]] ||
    { echo "parallel_bench: FAILED: the files in $dir differ or are not 8 MiB" >&2; exit 1; }
  [[ -z ${reference:-} ]] && reference=$sums
  [[ $sums == "$reference" ]] || { echo "parallel_bench: FAILED: the files in $dir are not the demo file" >&2; exit 1; }
}

echo "== $count links of 8 MiB (eight per service), -j $jobs, best of $rounds rounds"
best_plghost= best_aria2c=
for ((round = 1; round <= rounds; round++)); do
  # aria2c: the direct links, resolved beforehand (not counted); their host
  # names point at the stand-ins' address, since aria2c has no --resolve.
  "${host[@]}" resolve -g --batch "$work/links" >"$work/direct" 2>"$work/resolve.err" ||
    { echo "parallel_bench: FAILED: resolving for aria2c" >&2; head -5 "$work/resolve.err" >&2; exit 1; }
  sed -E 's#^http://[^/:]+:#http://127.0.0.1:#' "$work/direct" >"$work/direct.aria2"
  rm -rf "$work/aria2c" "$work/plghost"
  mkdir "$work/aria2c" "$work/plghost"
  start=$(now)
  aria2c -q -j "$jobs" -x 1 -s 1 --file-allocation=none --allow-overwrite=true --auto-file-renaming=false \
    -d "$work/aria2c" -i "$work/direct.aria2" ||
    { echo "parallel_bench: FAILED: aria2c" >&2; exit 1; }
  aria2c_time=$(elapsed "$start" "$(now)")
  check "$work/aria2c"

  start=$(now)
  "${host[@]}" download -j "$jobs" -P "$work/plghost" --batch "$work/links" >"$work/out" 2>"$work/err" ||
    { echo "parallel_bench: FAILED: plghost download" >&2; head -5 "$work/err" >&2; exit 1; }
  plghost_time=$(elapsed "$start" "$(now)")
  check "$work/plghost"
  echo "round $round: aria2c $aria2c_time s, plghost $plghost_time s"
  best_aria2c=$(awk -v a="${best_aria2c:-}" -v b="$aria2c_time" 'BEGIN { print (a == "" || b < a) ? b : a }')
  best_plghost=$(awk -v a="${best_plghost:-}" -v b="$plghost_time" 'BEGIN { print (a == "" || b < a) ? b : a }')
done

awk -v p="$best_plghost" -v a="$best_aria2c" -v n="$count" 'BEGIN {
  printf "aria2c -j 4 (baseline, direct links)   %.3f s  %.0f MiB/s\n", a, n * 8 / a
  printf "plghost download -j 4 (with resolving) %.3f s  %.0f MiB/s\n", p, n * 8 / p
  printf "ratio plghost / aria2c                 %.3f (goal: at most 1.15)\n", p / a
  if (p / a > 1.15) print "note: plghost took more than 1.15 times aria2c'"'"'s time"
}'
