#!/usr/bin/env bash
# Service benchmark: `plghost serve` with a queue of 100,000 links.
#  - the time to add them through the API, in batches of 1,000 (plghost add);
#  - the service's start-up time with them queued (until the API answers);
#  - the first page of GET /api/links: median and p99 over 200 requests;
#  - the service's peak memory;
#  - 48 files of 8 MiB (eight per service) downloaded by the service with
#    -j 4, against `plghost download -j 4` on the same links, in the same run,
#    twice each (service, download, download, service).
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
# One run of each side: the files land in a fresh folder, which is checked.
serve_run() {
  rm -f "$work/queue.db" "$work/queue.db-wal" "$work/queue.db-shm" "$work/state.json"
  rm -rf "$work/root" && mkdir "$work/root"
  start_service 0 -j 4
  # The links go in with one request and the end is seen on the event
  # stream, both from one client started before the clock: the time is the
  # service's, not a client program's start-up or a polling interval.
  run_time=$(python3 - "$server" "$(cat "$work/state/plghost/token")" "$work/files" <<'PY'
import http.client, json, sys, time, urllib.parse
url = urllib.parse.urlparse(sys.argv[1])
headers = {"Authorization": "Bearer " + sys.argv[2]}
links = [line.strip() for line in open(sys.argv[3]) if line.strip()]
events = http.client.HTTPConnection(url.hostname, url.port)
events.request("GET", "/api/events", headers=headers)
stream = events.getresponse()
assert stream.readline() == b": connected\n"
begin = time.perf_counter()
client = http.client.HTTPConnection(url.hostname, url.port)
client.request("POST", "/api/links", body=json.dumps({"links": links}),
               headers={**headers, "Content-Type": "application/json"})
answer = client.getresponse()
if answer.status != 201:
    sys.exit("serve_bench: FAILED: adding the links: %d" % answer.status)
answer.read()
done = set()
while len(done) < len(links):
    line = stream.readline()
    if not line:
        sys.exit("serve_bench: FAILED: the event stream ended")
    if line.startswith(b"data: "):
        link = json.loads(line[6:])
        if link.get("state") == "done":
            done.add(link["id"])
        elif link.get("state") == "failed":
            sys.exit("serve_bench: FAILED: %s" % link)
print("%.3f" % (time.perf_counter() - begin))
PY
)
  stop_service
  check_files root
}
download_run() {
  rm -f "$work/state.json"
  rm -rf "$work/download" && mkdir "$work/download"
  local begin
  begin=$(now)
  "${host[@]}" --interval 0 download -j 4 -q -P "$work/download" --batch "$work/files" >/dev/null
  run_time=$(elapsed "$begin" "$(now)")
  check_files download
}
check_files() {
  local count
  count=$(find "$work/$1" -type f -name 'copy*.bin' -size 8192k | wc -l)
  ((count == 48)) || { echo "serve_bench: FAILED: $count of 48 files in $1" >&2; exit 1; }
}
# Service, download, download, service: whatever the machine does to a
# second run of the same bytes (its page cache, its disk's write-back)
# falls on both sides alike.
serve_run; serve_time=$run_time
download_run; download_time=$run_time
download_run; download_time=$(awk -v a="$download_time" -v b="$run_time" 'BEGIN { printf "%.3f", a + b }')
serve_run; serve_time=$(awk -v a="$serve_time" -v b="$run_time" 'BEGIN { printf "%.3f", a + b }')
echo "service: $serve_time s, plghost download: $download_time s (two runs each), ratio $(awk -v a="$serve_time" -v b="$download_time" \
  'BEGIN { printf "%.2f", a / b }') (goal: under 1.1)"
