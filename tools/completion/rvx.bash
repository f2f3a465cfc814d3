# bash completion for the RVX radio service suite: progradio, maint, persprint, persedit,
# radiosim, radioimage. Installed once per program name under share/bash-completion/completions/.
# Options come from each program's own --help, so they never drift from the program.

# The long options PROGRAM lists in its --help.
_rvx_options() {
  "$1" --help 2>/dev/null | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u
}

# Adds directories and files below CUR to COMPREPLY; with GLOB only files matching it.
_rvx_files() {
  local cur=$1 glob=${2:-} IFS=$'\n'
  compopt -o filenames 2>/dev/null
  if [ -n "$glob" ]; then
    COMPREPLY+=($(compgen -d -- "$cur"))
    COMPREPLY+=($(compgen -f -X "!$glob" -- "$cur"))
  else
    COMPREPLY+=($(compgen -f -- "$cur"))
  fi
}

# The long option that the short option WORD of PROGRAM stands for, when it takes a value
# (a letter may mean another option in another program: -f is persprint's --format and
# persedit's --force); WORD itself otherwise.
_rvx_long() {
  case $1:$2 in
    progradio:-p) echo --port ;;
    persprint:-f) echo --format ;;
    persedit:-t) echo --type ;;
    persedit:-m) echo --mode ;;
    persedit:-r) echo --radio ;;
    *) echo "$2" ;;
  esac
}

_rvx() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  local prog=${COMP_WORDS[0]##*/}
  [ "$COMP_CWORD" -gt 0 ] && prev=$(_rvx_long "$prog" "${COMP_WORDS[COMP_CWORD - 1]}")
  COMPREPLY=()

  case $prev in
    --port)
      _rvx_files "${cur:-/dev/tty}"
      return ;;
    --ports)
      # The device after the last comma; the ones before it stay as typed.
      local head= last=${cur##*,}
      [[ $cur == *,* ]] && head=${cur%,*},
      _rvx_files "${last:-/dev/tty}"
      COMPREPLY=("${COMPREPLY[@]/#/$head}")
      return ;;
    --format) COMPREPLY=($(compgen -W "text json csv" -- "$cur")); return ;;
    --band) COMPREPLY=($(compgen -W "G H P R S T U V W X Z" -- "$cur")); return ;;
    --type) COMPREPLY=($(compgen -W "scan system standard" -- "$cur")); return ;;
    --tracking) COMPREPLY=($(compgen -W "present incomplete absent" -- "$cur")); return ;;
    --layout) COMPREPLY=($(compgen -W "standard scan-system" -- "$cur")); return ;;
    --fault)
      compopt -o nospace 2>/dev/null
      COMPREPLY=($(compgen -W "no-wake wake-after= stop-read-after= corrupt-write=
                                noise-during-write drop-write-block= no-id" -- "$cur"))
      return ;;
    --memory | --link-file | --log | --backup | --trace) _rvx_files "$cur"; return ;;
    --base) _rvx_files "$cur" '*.[pP][eE][rR]'; return ;;
    --wake | --ready | --id | --radio | --mode | --modes | --channels) return ;;
  esac
  if [[ $cur == --format=* ]]; then
    COMPREPLY=($(compgen -P --format= -W "text json csv" -- "${cur#--format=}"))
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_rvx_options "${COMP_WORDS[0]}")" -- "$cur"))
    return
  fi

  # Words before the cursor that are not options or option values.
  local -a words=()
  local i w
  for ((i = 1; i < COMP_CWORD; i++)); do
    w=$(_rvx_long "$prog" "${COMP_WORDS[i]}")
    case $w in
      --port | --ports | --format | --band | --type | --tracking | --layout | --fault | --memory | \
        --link-file | --log | --backup | --trace | --wake | --ready | --id | --base | --radio | --mode | \
        --modes | --channels) ((i++)) ;;
      -*) ;;
      *) words+=("$w") ;;
    esac
  done

  case $prog in
    progradio)
      [ ${#words[@]} -eq 0 ] && _rvx_files "$cur" '*.[pP][eE][rR]' ;;
    persprint)
      # FILE is a personality; OUT may be any file.
      if [ ${#words[@]} -eq 0 ]; then
        _rvx_files "$cur" '*.[pP][eE][rR]'
      elif [ ${#words[@]} -eq 1 ]; then
        _rvx_files "$cur"
      fi ;;
    persedit)
      if [ ${#words[@]} -eq 0 ]; then
        COMPREPLY=($(compgen -W "new import set check edit" -- "$cur"))
      else
        case ${words[0]} in
          check | set | edit) [ ${#words[@]} -eq 1 ] && _rvx_files "$cur" '*.[pP][eE][rR]' ;;
          import) [ ${#words[@]} -le 2 ] && _rvx_files "$cur" ;;
          new) [ ${#words[@]} -eq 1 ] && _rvx_files "$cur" ;;
        esac
      fi ;;
    radioimage)
      if [ ${#words[@]} -eq 0 ]; then
        COMPREPLY=($(compgen -W "read write verify show diff ports log" -- "$cur"))
      else
        case ${words[0]} in
          read | write | verify | show) [ ${#words[@]} -eq 1 ] && _rvx_files "$cur" ;;
          diff) [ ${#words[@]} -le 2 ] && _rvx_files "$cur" ;;
        esac
      fi ;;
  esac
  return 0
}

complete -F _rvx progradio maint persprint persedit radiosim radioimage
