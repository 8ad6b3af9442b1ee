#!/bin/sh
# replay.sh FUZZER DIR...: runs FUZZER once over every file in the DIRs (a
# missing or empty DIR is skipped); fails if any input fails.
set -eu
fuzzer=$1
shift
for dir in "$@"; do
  [ -d "$dir" ] || continue
  files=$(find "$dir" -type f ! -name 'README*' ! -name '.*' | sort)
  [ -n "$files" ] || continue
  # shellcheck disable=SC2086 # one argument per file; the names hold no blanks
  "$fuzzer" -close_fd_mask=3 $files
done
