#!/usr/bin/env bash
# The demo: installs what is needed, builds plghost and the local stand-ins
# of the services, writes demo accounts, resolves one link with each
# plug-in, downloads one file with its progress bar, and stops the stand-ins.
# `bash demo.sh serve` instead runs the download service with its web page,
# one link per service in its queue, until Ctrl-C.
# Nothing leaves 127.0.0.1: every host name is mapped there with --resolve.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}
mode=${1:-}
case $mode in
  "" | serve) ;;
  *) echo "usage: bash demo.sh [serve]" >&2; exit 2 ;;
esac

echo "== installing what is needed (bash .ci/setup)"
bash .ci/setup
echo "== building plghost, the stand-ins and the plug-ins in $build/"
cmake -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target plghost plg-standins

demo=$(mktemp -d /tmp/plghost-demo-XXXXXX)
standins=
service=
cleanup() {
  if [[ -n $service ]]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
    echo "== service stopped"
  fi
  if [[ -n $standins ]]; then
    kill "$standins" 2>/dev/null || true
    wait "$standins" 2>/dev/null || true
    echo "== stand-ins stopped"
  fi
  rm -rf "$demo"
}
trap cleanup EXIT

echo "== starting the stand-ins on free ports of 127.0.0.1"
"$build/host/plg-standins" --port-file "$demo/ports" >/dev/null &
standins=$!
for _ in $(seq 100); do [[ -s $demo/ports ]] && break; sleep 0.1; done
[[ -s $demo/ports ]] || { echo "the stand-ins did not start" >&2; exit 1; }
resolve=()
while read -r line; do resolve+=(--resolve "$line"); done <"$demo/ports"
port() { grep "^$1:" "$demo/ports" | cut -d: -f2; }

echo "== a plug-in folder with demo accounts: $demo/Plugins"
mkdir "$demo/Plugins"
ln -s "$PWD/$build"/Plugins/*.plg "$demo/Plugins/"
# Each stand-in names its plug-in, its host, its links' path and its demo
# accounts ("PLUGIN HOST PATH ACCOUNT..."), in the order of plugins/list.h.
"$build/host/plg-standins" --list >"$demo/services"
while read -r plugin host path accounts; do
  # The account file's name: "DravikP" keeps "DravikL.txt".
  printf '%s\r\n' "${accounts%% *}" >"$demo/Plugins/${plugin%P}L.txt"
done <"$demo/services"

plghost() { "$build/host/plghost" --plugins "$demo/Plugins" --no-wait "${resolve[@]}" "$@"; }

if [[ $mode == serve ]]; then
  listen=${PLGHOST_LISTEN:-127.0.0.1:6464}
  mkdir "$demo/downloads"
  echo "== starting the service on $listen, downloads in $demo/downloads"
  "$build/host/plghost" --plugins "$demo/Plugins" --no-wait "${resolve[@]}" --state "$demo/state.json" serve --listen "$listen" -P "$demo/downloads" -j 2 --limit-rate 2M \
    --queue "$demo/queue.db" --token-file "$demo/token" &
  service=$!
  for _ in $(seq 100); do [[ -s $demo/token ]] && break; sleep 0.1; done
  [[ -s $demo/token ]] || { echo "the service did not start (is $listen taken? set PLGHOST_LISTEN)" >&2; exit 1; }
  links=()
  while read -r plugin host path accounts; do
    links+=("http://$host:$(port "$host")${path}demo")
  done <"$demo/services"
  echo "== one link per service"
  for _ in $(seq 50); do
    plghost add --server "http://$listen" --token-file "$demo/token" "${links[@]}" 2>/dev/null && break
    sleep 0.1
  done
  cat <<TEXT

The page:  http://$listen/
Sign in with the token that this prints:
  $build/host/plghost token --token-file $demo/token

Ctrl-C stops the service and the stand-ins.
TEXT
  wait "$service"
  exit
fi

echo "== the plug-ins"
plghost list

echo "== one link with each plug-in"
while read -r plugin host path accounts <&3; do
  link="http://$host:$(port "$host")${path}demo"
  printf '%-10s %s\n' "$plugin" "$link"
  printf '%-10s -> %s\n' "" "$(plghost resolve "$link")"
done 3<"$demo/services"

echo "== downloading one file (8 MiB, limited to 4 MiB/s to show the bar)"
plghost download "http://corvath.com:$(port corvath.com)/file/demo" -o "$demo/demo.bin" --progress --limit-rate 4M
echo "saved $(stat -c %s "$demo/demo.bin") bytes"
