#!/usr/bin/env bash
# The customer grid scrolled from the first to the last of 1,000,000 customers, offscreen: time
# and peak resident memory (limit 250 MB). The data folder is made once by make-customers-db
# and kept in $BUILD/customers-1m.
#   bench/run-gridscroll.sh [COUNT]     (default 1000000; build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
count=${1:-1000000}
data="$build/customers-$count"

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_guigridscroll bench_makecustomers; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"
[ -f "$data/msgkeep.db" ] || BUILD="$build" "$root/bench/make-customers-db" "$data" "$count" demo
"$build/bench/bench_guigridscroll" "$data"
