#!/usr/bin/env bash
# A send's detail rows and the variable recipients, each list of COUNT rows scrolled from the
# first to the last row and back in a grid, offscreen: time and peak resident memory (limit
# 250 MB). Each list runs in a process of its own, so each peak is its own.
#   bench/run-listscroll.sh [COUNT] [LIMIT]   (default 1000000 rows, 600 s; build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
count=${1:-1000000}
limit=${2:-600}

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_guilistscroll; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"
status=0
for list in details recipients; do
  "$build/bench/bench_guilistscroll" "$list" "$count" "$limit" || status=1
done
exit $status
