#!/usr/bin/env bash
# The demo: installs what is needed, builds plghost and the local stand-ins
# of the six services, writes demo accounts, resolves one link with each
# plug-in, downloads one file with its progress bar, and stops the stand-ins.
# Nothing leaves 127.0.0.1: every host name is mapped there with --resolve.
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}

echo "== installing what is needed (bash .ci/setup)"
bash .ci/setup
echo "== building plghost, the stand-ins and the plug-ins in $build/"
cmake -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target plghost plg-standins

demo=$(mktemp -d /tmp/plghost-demo-XXXXXX)
standins=
cleanup() {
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
printf 'demo:demo-pass\r\n' >"$demo/Plugins/DravikL.txt"
printf '100200:demo-pass\r\n' >"$demo/Plugins/QuillaxL.txt"
printf '4111222233334444\r\n' >"$demo/Plugins/BrondelL.txt"
printf '7700112233\r\n' >"$demo/Plugins/MarzetL.txt"
printf 'demo:demo-pass\r\n' >"$demo/Plugins/CorvathL.txt"
printf 'demo:demo-pass\r\n' >"$demo/Plugins/PellitonL.txt"

plghost() { "$build/host/plghost" --plugins "$demo/Plugins" --no-wait "${resolve[@]}" "$@"; }

echo "== the plug-ins"
plghost list

echo "== one link with each plug-in"
links=(
  "DravikP   http://dravik.ru:$(port dravik.ru)/file/demo"
  "QuillaxP  http://quillax.com:$(port quillax.com)/f/demo"
  "BrondelP  http://brondel.ru:$(port brondel.ru)/file/demo"
  "MarzetP   http://marzet.com:$(port marzet.com)/demo"
  "CorvathP  http://corvath.com:$(port corvath.com)/file/demo"
  "PellitonP http://pelliton.ru:$(port pelliton.ru)/get/demo"
)
for entry in "${links[@]}"; do
  read -r name link <<<"$entry"
  printf '%-10s %s\n' "$name" "$link"
  printf '%-10s -> %s\n' "" "$(plghost resolve "$link")"
done

echo "== downloading one file (8 MiB, limited to 4 MiB/s to show the bar)"
plghost download "http://corvath.com:$(port corvath.com)/file/demo" -o "$demo/demo.bin" --progress --limit-rate 4M
echo "saved $(stat -c %s "$demo/demo.bin") bytes"
