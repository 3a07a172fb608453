# bash completion for plghost: its commands, each command's options (those
# of every command included), and plug-in names for `options` and
# `accounts`, read from `plghost list` in the plug-in folder given so far.

_plghost_shared="--help --config --plugins --version --plugin --resolve --page-timeout -v --verbose --debug
  --no-wait --trace --stats --json --retry --retry-delay --interval --cooldown --max-tries --insecure-config --state --on-complete --on-error --hook-timeout"

_plghost_plugins() {
  # The folder given on the line so far, if any; plghost's default otherwise.
  local i folder=()
  for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
    case "${COMP_WORDS[i]}" in
      --plugins) folder=(--plugins "${COMP_WORDS[i + 1]}") ;;
      --plugins=*) folder=(--plugins "${COMP_WORDS[i]#--plugins=}") ;;
    esac
  done
  # Each plug-in's first line starts with its name; only names are taken.
  "${COMP_WORDS[0]}" "${folder[@]}" list 2>/dev/null | sed -n 's/^\([A-Za-z][A-Za-z0-9_]*\) .*/\1/p'
}

_plghost() {
  local cur prev command="" i
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD - 1]}"
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      resolve | download | list | accounts | options | serve | token | add | queue) command="${COMP_WORDS[i]}"; break ;;
    esac
  done
  case "$prev" in
    --plugins | -P | --directory-prefix)
      COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --config | --state | -a | --batch | -o | --output | --archive | --queue | --token-file | --on-complete | --on-error)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --plugin)
      COMPREPLY=($(compgen -W "$(_plghost_plugins)" -- "$cur")); return ;;
    --resolve | --page-timeout | --retry | --retry-delay | --interval | --cooldown | --max-tries | -j | --jobs | \
      --limit-rate | --hook-timeout | --listen | --allow-host | --server | --folder)
      return ;;
  esac
  local options="$_plghost_shared"
  case "$command" in
    resolve) options+=" -g --get-url -a --batch" ;;
    download) options+=" -a --batch -o --output -P --directory-prefix -j --jobs --archive --force --limit-rate --progress --no-progress -q --quiet" ;;
    accounts) options+=" --reset" ;;
    serve) options+=" --listen --listen-any --allow-host -P --directory-prefix -j --jobs --archive --limit-rate --queue --token-file" ;;
    token) options+=" --token-file" ;;
    add) options+=" -a --batch --folder --server --token-file" ;;
    queue) options+=" --state --server --token-file" ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  case "$command" in
    "") COMPREPLY=($(compgen -W "resolve download list accounts options serve token add queue" -- "$cur")) ;;
    options | accounts)
      # The plug-in's name comes first, right after the command.
      if [[ "$prev" == "$command" || "$prev" == --reset ]]; then
        COMPREPLY=($(compgen -W "$(_plghost_plugins)" -- "$cur"))
      fi
      ;;
  esac
}

complete -F _plghost plghost
