# Reads the one list of plug-ins, plugins/list.h, for shell scripts: source
# this file, then `plg_list` prints "Name dialog" a line (dialog: true or
# false), in the list's order. A line that starts like an entry but is not of
# its form is an error that names it.
plg_list_file=$(dirname "${BASH_SOURCE[0]}")/list.h
plg_list() {
  local line bad
  bad=$(grep -E '^  X\(' "$plg_list_file" | grep -vE '^  X\([A-Za-z][A-Za-z0-9]*, (true|false)\)' || true)
  if [[ -n $bad ]]; then
    echo "$plg_list_file: not of the form X(Name, true|false): $bad" >&2
    return 1
  fi
  sed -n 's/^  X(\([A-Za-z][A-Za-z0-9]*\), \(true\|false\)).*/\1 \2/p' "$plg_list_file"
}
