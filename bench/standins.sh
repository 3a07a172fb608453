# Shared by the end-to-end benchmarks, sourced after `name` (for messages)
# and `build` are set:
#   require_build             fails unless plghost, the stand-ins and the
#                             plug-ins are built in $build; sets plghost,
#                             standins_bin and plugin_files
#   start_work                work=: a fresh folder, removed at exit
#   start_standins [ARGS...]  the stand-ins on free ports of 127.0.0.1, with
#                             resolve=(--resolve HOST:PORT:ADDR ...) for plghost
#   port HOST                 the port a stand-in listens on
#   link K ID                 the link to the file ID of service K: 0 Dravik,
#                             1 Quillax, 2 Brondel, 3 Marzet, 4 Corvath,
#                             5 Pelliton
#   make_plugin_folder        $work/Plugins: copies of the plug-ins and the
#                             demo accounts, two where a service accepts two,
#                             so the accounts rotate on disk as in real use
# The stand-ins are stopped when the script exits.
require_build() {
  plghost=$build/host/plghost
  standins_bin=$build/host/plg-standins
  for program in "$plghost" "$standins_bin"; do
    [[ -x $program ]] || { echo "$name: $program is not built" >&2; exit 1; }
  done
  plugin_files=("$build"/Plugins/*.plg)
  [[ -e ${plugin_files[0]} ]] || { echo "$name: no plug-ins in $build/Plugins" >&2; exit 1; }
}

work=
start_work() { work=$(mktemp -d "${TMPDIR:-/tmp}/$name-XXXXXX"); }

standins=
stop_standins() {
  if [[ -n $standins ]]; then
    kill "$standins" 2>/dev/null || true
    wait "$standins" 2>/dev/null || true
    standins=
  fi
}
trap 'stop_standins; [[ -z $work ]] || rm -rf "$work"' EXIT

start_standins() {
  # Their HOST:PORT:ADDR lines end with "ready".
  "$standins_bin" "$@" >"$work/standins.out" 2>"$work/standins.err" &
  standins=$!
  for _ in $(seq 400); do
    grep -qsx ready "$work/standins.out" && break
    kill -0 "$standins" 2>/dev/null || break
    sleep 0.05
  done
  grep -qsx ready "$work/standins.out" || { echo "$name: the stand-ins did not start" >&2; cat "$work/standins.err" >&2; exit 1; }
  resolve=()
  while read -r line; do [[ $line == ready ]] || resolve+=(--resolve "$line"); done <"$work/standins.out"
}

port() { grep "^$1:" "$work/standins.out" | cut -d: -f2; }

link() {
  case $1 in
    0) echo "http://dravik.ru:$(port dravik.ru)/file/$2" ;;
    1) echo "http://quillax.com:$(port quillax.com)/f/$2" ;;
    2) echo "http://brondel.ru:$(port brondel.ru)/file/$2" ;;
    3) echo "http://marzet.com:$(port marzet.com)/$2" ;;
    4) echo "http://corvath.com:$(port corvath.com)/file/$2" ;;
    5) echo "http://pelliton.ru:$(port pelliton.ru)/get/$2" ;;
  esac
}

make_plugin_folder() {
  mkdir "$work/Plugins"
  cp "${plugin_files[@]}" "$work/Plugins/"
  printf 'demo:demo-pass\r\nalice:wonderland\r\n' >"$work/Plugins/DravikL.txt"
  printf '100200:demo-pass\r\n100300:wonderland\r\n' >"$work/Plugins/QuillaxL.txt"
  printf '4111222233334444\r\n4222333344445555\r\n' >"$work/Plugins/BrondelL.txt"
  printf '7700112233\r\n' >"$work/Plugins/MarzetL.txt"
  printf 'demo:demo-pass\r\nalice:wonderland\r\n' >"$work/Plugins/CorvathL.txt"
  printf 'demo:demo-pass\r\nalice:wonderland\r\n' >"$work/Plugins/PellitonL.txt"
}
