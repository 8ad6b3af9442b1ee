#!/usr/bin/env bash
# Measures keva on real files: a tar of /usr/include cut to 4 MiB and
# /usr/bin/cmake. Run after `cmake --build out`; prints the tables of keva_bench.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tar cf - -C /usr include 2>/dev/null | head -c $((4 << 20)) > "$work/include.tar" || true
inputs=("$work/include.tar")
[ -f /usr/bin/cmake ] && cp /usr/bin/cmake "$work/cmake" && inputs+=("$work/cmake")
"$root/out/stage/keva_bench" "${inputs[@]}"
