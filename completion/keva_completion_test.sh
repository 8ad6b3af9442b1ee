#!/usr/bin/env bash
# keva_completion_test.sh KEVA COMPLETION: completes command lines with the
# completion script as bash would, in a folder of known files, and checks
# that the script offers every option that keva -h lists.
set -euo pipefail
keva=$1
source "$2"
# The options of keva -h, short and long, read before leaving this folder.
help_options=$("$keva" -h | grep -oE '(^| )--?[a-zA-Z][a-zA-Z-]*' | sort -u)
[[ -n $help_options ]] || { echo "no options in '$keva -h'"; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
mkdir sub.d
touch a.kv b.txt 'c d.kv' sub.d/x.kv

failures=0
# check WANT WORD...: completing the last WORD offers WANT, sorted, one '|' after each.
check() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _keva
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' '|')
  [[ ${#COMPREPLY[@]} -eq 0 ]] && got=
  if [[ $got != "$want" ]]; then
    echo "completing '$*': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

check 'a.kv|b.txt|c d.kv|sub.d|' keva ''
check 'b.txt|' keva -9 b
check 'a.kv|c d.kv|sub.d|' keva -d ''
check 'a.kv|c d.kv|sub.d|' keva -9tq ''
check 'a.kv|c d.kv|sub.d|' keva --list ''
check 'sub.d|' keva -l s
check 'a.kv|b.txt|c d.kv|sub.d|' keva -oxd ''   # -o took "xd" as its value
check 'a.kv|b.txt|c d.kv|sub.d|' keva -d -o ''  # the output of -d can be any file
check '' keva -N ''
check '' keva --run ''
check 'a.kv|b.txt|c d.kv|sub.d|' keva --run -d ''  # -d is the command here
check '--sfx|--sfx=dos|--sfx=linux|--sfx=linux-arm64|--sfx=linux-riscv64|--sfx=linux-x86_64|--sfx=windows|--stdout|' keva --s
check 'dos|linux|linux-arm64|linux-riscv64|linux-x86_64|windows|' keva --sfx = ''
check 'windows|' keva --sfx = w
check '' keva -- -
check '--decompress|' keva --dec

# Every option of keva -h, short and long, is offered.
for opt in $help_options; do
  if [[ " $(echo $_keva_options) " != *" $opt "* ]]; then
    echo "keva -h lists $opt, which the completion does not offer"
    failures=$((failures + 1))
  fi
done

if ((failures)); then
  echo "$failures checks failed"
  exit 1
fi
echo "keva's completion: every case right"
