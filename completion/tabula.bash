# bash completion for tabula, tabula-import and FPI.
# Installed as completions/tabula, with tabula-import and FPI linked to it,
# so that whichever command is completed first loads all three.

# The word being completed and the one before it, with "--opt=value" split
# by readline at "=" put back together: sets cur, prev, opt_value_of (the
# option whose value cur is, or empty) and cur_prefix ("--opt=" when that
# stands in the word itself, to be put back before each reply).
_tabula_words() {
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=""
  cur_prefix=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  opt_value_of=""
  if [[ $cur == "=" && $prev == --* ]]; then
    opt_value_of=$prev
    cur=""
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    opt_value_of=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    opt_value_of=${cur%%=*}
    cur_prefix=${cur%%=*}=
    cur=${cur#*=}
  elif [[ $prev == --* ]]; then
    opt_value_of=$prev
  fi
}

# The arguments before the word being completed (an "--opt=value" among
# them may stand as the three words "--opt", "=", "value").
_tabula_before() {
  local i
  before=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    before+=("${COMP_WORDS[i]}")
  done
}

_tabula_reply_words() {  # WORDS...: those starting with cur
  local word
  COMPREPLY=()
  for word in "$@"; do
    [[ $word == "$cur"* ]] && COMPREPLY+=("$cur_prefix$word")
  done
}

_tabula_reply_folders() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -P "$cur_prefix" -- "$cur"))
}

_tabula_reply_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -P "$cur_prefix" -- "$cur"))
}

# Folders, and the files that can hold a rating list (.zip, .txt).
_tabula_reply_lists() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n' name
  COMPREPLY=()
  for name in $(compgen -f -- "$cur"); do
    if [[ -d $name ]]; then
      COMPREPLY+=("$name")
    else
      case ${name,,} in
        *.zip | *.txt) COMPREPLY+=("$name") ;;
      esac
    fi
  done
}

_tabula() {
  local cur prev opt_value_of cur_prefix="" before
  _tabula_words
  case $opt_value_of in
    --dir) _tabula_reply_folders; return ;;
    --rating) _tabula_reply_words standard rapid blitz; return ;;
    --svg) _tabula_reply_files; return ;;
    --fed | --count | --since) COMPREPLY=(); return ;;
  esac
  _tabula_before
  # The command and its argument: the words that are neither options nor
  # the values of --dir, --fed, --count, --rating, --since and --svg.
  local word command="" argument="" used=" " skip=0
  for word in "${before[@]}"; do
    if ((skip)); then
      skip=0
      [[ $word == "=" ]] && skip=1
      continue
    fi
    case $word in
      --dir | --fed | --count | --rating | --since | --svg) used+="$word "; skip=1 ;;
      --*=*) used+="${word%%=*} " ;;
      --*) used+="$word " ;;
      =) ;;
      *)
        if [[ -z $command ]]; then command=$word; else argument=$word; fi
        ;;
    esac
  done
  if [[ $cur == -* ]]; then
    if ((COMP_CWORD == 1)); then
      _tabula_reply_words --dir --help --version
      return
    fi
    local options=(--dir --csv)
    case $command in
      find) options+=(--fed --full) ;;
      top)
        if [[ $argument == gainers ]]; then
          options+=(--fed --all --count --rating --since)
        else
          options+=(--fed --all --count --rating --full)
        fi
        ;;
      id) options+=(--full) ;;
      card) ;;
      history) options+=(--rating --svg) ;;
      *) options+=(--fed --all --count --rating --full) ;;
    esac
    local left=() option
    for option in "${options[@]}"; do
      [[ $used == *" $option "* ]] && continue
      [[ $option == --fed && $used == *" --all "* ]] && continue
      [[ $option == --all && $used == *" --fed "* ]] && continue
      left+=("$option")
    done
    _tabula_reply_words "${left[@]}"
    return
  fi
  if [[ -z $command ]]; then
    _tabula_reply_words find id top card history
    return
  fi
  if [[ $command == top && -z $argument ]]; then
    _tabula_reply_words assoluta femminile under20 under16 gainers
    return
  fi
  COMPREPLY=()
}

_tabula_import() {
  local cur prev opt_value_of cur_prefix="" before
  _tabula_words
  case $opt_value_of in
    --rating) _tabula_reply_words standard rapid blitz; return ;;
    --url | --base-url | --month | --to) COMPREPLY=(); return ;;
  esac
  _tabula_before
  local word download=0 history=0 skip=0 paths=0 used=" "
  for word in "${before[@]}"; do
    if ((skip)); then
      skip=0
      [[ $word == "=" ]] && skip=1
      continue
    fi
    case $word in
      --rating | --url | --base-url | --month | --to) used+="$word "; skip=1 ;;
      --*=*) used+="${word%%=*} " ;;
      --download) download=1; used+="$word " ;;
      --history) history=1; used+="$word " ;;
      --*) used+="$word " ;;
      =) ;;
      *) ((paths++)) ;;
    esac
  done
  if [[ $cur == -* ]]; then
    local options=(--rating --rated-only --force --no-wait --month) left=() option
    ((COMP_CWORD == 1)) && options+=(--help --version)
    ((history)) || options+=(--download)
    ((download)) || options+=(--history)
    ((download)) && options+=(--url --to --base-url)
    for option in "${options[@]}"; do
      [[ $used == *" $option "* ]] || left+=("$option")
    done
    _tabula_reply_words "${left[@]}"
    return
  fi
  if ((history)); then
    # FOLDER, then the lists.
    if ((paths == 0)); then _tabula_reply_folders; else _tabula_reply_lists; fi
  elif ((download)); then
    ((paths == 0)) && _tabula_reply_folders
  elif ((paths == 0)); then
    _tabula_reply_lists
  elif ((paths == 1)); then
    _tabula_reply_folders
  else
    COMPREPLY=()
  fi
}

_tabula_fpi() {
  local cur=${COMP_WORDS[COMP_CWORD]} cur_prefix="" word given=0
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ $word == --* ]] || given=1
  done
  if [[ $cur == -* ]]; then
    local options=(--no-wait)
    ((COMP_CWORD == 1)) && options+=(--help --version)
    _tabula_reply_words "${options[@]}"
    return
  fi
  COMPREPLY=()
  ((given)) && return
  # 0,1,BASE for each player file BASE.TXT of the current folder, but for
  # the ranking files that tabula writes beside it.
  local file bases=()
  for file in *.TXT; do
    [[ -f $file ]] || continue
    file=${file%.TXT}
    case $file in ASS | FEM | U20 | U16) continue ;; esac
    [[ $file =~ ^[A-Za-z0-9_-]{1,8}$ ]] && bases+=("0,1,$file")
  done
  ((${#bases[@]})) || bases=(0,1,TABULA)
  _tabula_reply_words "${bases[@]}"
}

complete -F _tabula tabula
complete -F _tabula_import tabula-import
complete -F _tabula_fpi FPI
