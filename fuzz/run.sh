#!/bin/bash
# run.sh [SECONDS]: builds the fuzz targets into out-fuzz/ with clang-14,
# replays the seed corpora and every input that once failed, then fuzzes each
# target for SECONDS (default 60) on a scratch copy of its corpus. Exits
# non-zero on any finding; the failing input is left in out-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake -S fuzz -B out-fuzz -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build out-fuzz
ctest --test-dir out-fuzz --output-on-failure

# Largest input per target: the decoder meets every window rule within a
# few kilobytes; the round trip repeats its input up to 128 KiB.
# keva's decoder fills 16 KiB at a time from a reader of 64 KiB: its inputs
# reach past both.
declare -A max_len=([decode]=16384 [roundtrip]=4096 [keva_decode]=70000)
declare -A seeds=([decode]=decode [roundtrip]=roundtrip [keva_decode]=decode)
mkdir -p out-fuzz/findings
for target in decode roundtrip keva_decode; do
  work=out-fuzz/ci-corpus/$target
  rm -rf "$work" && mkdir -p "$work"
  echo "fuzzing $target for $seconds s"
  log=out-fuzz/findings/$target.log
  status=0
  out-fuzz/${target}_fuzzer -close_fd_mask=3 -max_len=${max_len[$target]} -timeout=60 \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=out-fuzz/findings/$target- \
    "$work" "fuzz/corpus/${seeds[$target]}" >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz target $target found a failure (status $status); the input is in out-fuzz/findings/" >&2
    exit 1
  fi
done
