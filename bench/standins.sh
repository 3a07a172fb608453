# Shared by the end-to-end benchmarks, sourced after `name` (for messages)
# and `build` are set:
#   require_build             fails unless plghost, the stand-ins and the
#                             plug-ins are built in $build; sets plghost,
#                             standins_bin, plugin_files and services (each
#                             stand-in's "PLUGIN HOST PATH ACCOUNT...", in
#                             the order of plugins/list.h)
#   start_work                work=: a fresh folder, removed at exit
#   start_standins [ARGS...]  the stand-ins on free ports of 127.0.0.1, with
#                             resolve=(--resolve HOST:PORT:ADDR ...) for plghost
#   port HOST                 the port a stand-in listens on
#   link K ID                 the link to the file ID of service K, counted
#                             from 0 in the order of plugins/list.h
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
  mapfile -t services < <("$standins_bin" --list)
  ((${#services[@]} > 0)) || { echo "$name: $standins_bin --list names no service" >&2; exit 1; }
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
  local plugin host path accounts
  read -r plugin host path accounts <<<"${services[$1]}"
  echo "http://$host:$(port "$host")$path$2"
}

make_plugin_folder() {
  mkdir "$work/Plugins"
  cp "${plugin_files[@]}" "$work/Plugins/"
  local line plugin host path accounts
  for line in "${services[@]}"; do
    read -r plugin host path accounts <<<"$line"
    # The account file's name: "DravikP" keeps "DravikL.txt".
    printf '%s\r\n' $accounts >"$work/Plugins/${plugin%P}L.txt"
  done
}
