#!/usr/bin/env bash
# Service benchmark: `plghost serve` with a queue of 100,000 links.
#  - the time to add them through the API, in batches of 1,000 (plghost add);
#  - the service's start-up time with them queued (until the API answers);
#  - the first page of GET /api/links: median and p99 over 200 requests;
#  - the service's peak memory;
#  - 48 files of 8 MiB (eight per service) downloaded by the service with
#    -j 4, against `plghost download -j 4` on the same links, in the same run.
# Goals: start-up under 1 s, list page p99 under 20 ms, peak memory under
# 64 MiB, the service's downloads within 1.1 times download's time.
#
#   bench/serve_bench.sh [BUILD_DIR]      (default: build; LINKS=N to change the count)
#
# Builds nothing: plghost, plg-standins and the plug-ins must be built in
# BUILD_DIR. The queue of 100,000 is held still by --interval 3600: after one
# link per plug-in, the service waits an hour before its next request, so the
# rows stay queued while they are measured.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
links=${LINKS:-100000}
name=serve_bench
source "$root/bench/standins.sh"
require_build
[[ $links =~ ^[1-9][0-9]*$ ]] || { echo "serve_bench: LINKS wants a positive number" >&2; exit 1; }

start_work
start_standins --copies 48
make_plugin_folder
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config

service=
stop_service() {
  if [[ -n $service ]]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
    service=
  fi
}
trap 'stop_service; stop_standins; [[ -z $work ]] || rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
server=http://127.0.0.1:$port
host=("$build/host/plghost" --plugins "$work/Plugins" "${resolve[@]}" --no-wait --state "$work/state.json")
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Starts the service with --interval SECONDS and the serve options after
# it; sets `started` to the seconds it took until the API answered.
start_service() {
  local begin interval=$1
  shift
  begin=$(now)
  "${host[@]}" --interval "$interval" serve --listen "127.0.0.1:$port" -P "$work/root" --queue "$work/queue.db" "$@" \
    2>>"$work/serve.err" &
  service=$!
  for _ in $(seq 2000); do
    curl -sf -o /dev/null -H "Authorization: Bearer $(cat "$work/state/plghost/token" 2>/dev/null)" \
      "$server/api/status" && break
    kill -0 "$service" 2>/dev/null || { echo "serve_bench: the service ended" >&2; tail -5 "$work/serve.err" >&2; exit 1; }
    sleep 0.005
  done
  started=$(elapsed "$begin" "$(now)")
}
peak_kib() { awk '/^VmHWM/ { print $2 }' "/proc/$service/status"; }

mkdir -p "$work/root"
echo "== $links links in the queue"
bases=()
for ((k = 0; k < ${#services[@]}; k++)); do bases+=("$(link "$k" "")"); done
for ((i = 0; i < links; i++)); do printf '%sgone%d\n' "${bases[i % ${#bases[@]}]}" "$i"; done >"$work/links"
start_service 3600
begin=$(now)
"${host[@]}" add --server "$server" --batch "$work/links" >/dev/null
add_time=$(elapsed "$begin" "$(now)")
echo "add: $links links in $add_time s"
stop_service
start_service 3600
echo "start-up with them queued: $started s (goal: under 1 s)"
python3 - "$server" "$(cat "$work/state/plghost/token")" <<'PY'
import http.client, sys, time, urllib.parse
url = urllib.parse.urlparse(sys.argv[1])
connection = http.client.HTTPConnection(url.hostname, url.port)
headers = {"Authorization": "Bearer " + sys.argv[2]}
times = []
for _ in range(200):
    begin = time.perf_counter()
    connection.request("GET", "/api/links?limit=100", headers=headers)
    answer = connection.getresponse()
    body = answer.read()
    times.append((time.perf_counter() - begin) * 1000)
    if answer.status != 200 or b'"links":[' not in body:
        sys.exit("serve_bench: FAILED: the list page: %d" % answer.status)
times.sort()
print("list page (100 rows): median %.2f ms, p99 %.2f ms (goal: p99 under 20 ms)" % (times[99], times[197]))
PY
echo "peak memory of the service: $(peak_kib) KiB (goal: under 65536 KiB)"
stop_service

echo "== 48 files of 8 MiB, -j 4: the service against plghost download"
per_service=8
{
  for ((i = 0; i < per_service; i++)); do
    for ((k = 0; k < ${#services[@]}; k++)); do link "$k" "copy$((k * per_service + i + 1))"; done
  done
} >"$work/files"
rm -f "$work/queue.db" "$work/queue.db-wal" "$work/queue.db-shm" "$work/state.json"
rm -rf "$work/root" && mkdir "$work/root"
start_service 0 -j 4
begin=$(now)
"${host[@]}" add --server "$server" --batch "$work/files" >/dev/null
# Waits for the 48 over one kept-alive connection: a curl started every few
# milliseconds would take the CPU that the service is measured on.
python3 - "$server" "$(cat "$work/state/plghost/token")" <<'PY'
import http.client, json, sys, time, urllib.parse
url = urllib.parse.urlparse(sys.argv[1])
connection = http.client.HTTPConnection(url.hostname, url.port)
while True:
    connection.request("GET", "/api/status", headers={"Authorization": "Bearer " + sys.argv[2]})
    if json.loads(connection.getresponse().read())["counts"]["done"] == 48:
        break
    time.sleep(0.02)
PY
serve_time=$(elapsed "$begin" "$(now)")
stop_service
rm -rf "$work/download" && mkdir "$work/download"
begin=$(now)
"${host[@]}" --interval 0 download -j 4 -q -P "$work/download" --batch "$work/files" >/dev/null
download_time=$(elapsed "$begin" "$(now)")
for dir in root download; do
  count=$(find "$work/$dir" -type f -name 'copy*.bin' -size 8192k | wc -l)
  ((count == 48)) || { echo "serve_bench: FAILED: $count of 48 files in $dir" >&2; exit 1; }
done
echo "service: $serve_time s, plghost download: $download_time s, ratio $(awk -v a="$serve_time" -v b="$download_time" \
  'BEGIN { printf "%.2f", a / b }') (goal: under 1.1)"
