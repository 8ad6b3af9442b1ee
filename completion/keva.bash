# Bash completion for keva: its options, the targets of --sfx, and file
# names; once -d, -t or -l is on the line, only KEVA files (*.kv) and
# folders. It uses nothing but bash's own compgen, so it needs no
# bash-completion package; installed as bash-completion's completions/keva.

# Every option that keva -h lists.
_keva_options='-1 -2 -3 -4 -5 -6 -7 -8 -9 --fast --best -c --stdout --to-stdout -o --output
  -N --name -T --threads -f --force -k --keep --no-record --sfx --sfx=linux --sfx=linux-arm64
  --sfx=linux-riscv64 --sfx=linux-x86_64 --sfx=windows --sfx=dos -d --decompress
  --uncompress -t --test -l --list -q --quiet -v --verbose -h --help -V --version --run --temp
  --raw'

# Whether the words before the one being completed ask to read KEVA files.
_keva_reads_keva_files() {
  local i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --) return 1 ;;
      -o | -N | -T | --output | --name | --threads | --run) ((i++)) ;;  # the value is no option
      --decompress | --uncompress | --test | --list) return 0 ;;
      --*) ;;
      -*[dtl]*)
        # A bundle of short options up to any -o, -N or -T, whose value is the rest.
        word=${word%%[oNT]*}
        [[ $word == *[dtl]* ]] && return 0
        ;;
    esac
  done
  return 1
}

# Completes file names into COMPREPLY: every file, or KEVA files and folders.
_keva_files() {
  local cur=$1
  compopt -o filenames 2>/dev/null || true  # only inside a completion
  if _keva_reads_keva_files; then
    mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.kv' -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

_keva() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  # bash splits --sfx=do into "--sfx", "=" and "do" when '=' breaks words.
  if [[ $cur == = && $prev == --sfx ]]; then cur=; prev='--sfx='; fi
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --sfx ]]; then prev='--sfx='; fi
  if [[ $prev == --sfx= ]]; then
    mapfile -t COMPREPLY < <(compgen -W 'linux linux-arm64 linux-riscv64 linux-x86_64 windows dos' -- "$cur")
    return
  fi
  case $prev in
    -N | --name | -T | --threads | --run) return ;;  # a name, a count, a command: nothing to offer
    -o | --output)
      compopt -o filenames 2>/dev/null || true  # only inside a completion
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -* ]] && ! [[ " ${COMP_WORDS[*]:1:COMP_CWORD-1} " == *" -- "* ]]; then
    # shellcheck disable=SC2086 # the list is split into words on purpose
    mapfile -t COMPREPLY < <(compgen -W "$_keva_options" -- "$cur")
    return
  fi
  _keva_files "$cur"
}

complete -F _keva keva
