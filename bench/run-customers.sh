#!/usr/bin/env bash
# The customer and reminder pages' statements on 400,000 customers, without and with the
# indexes, and their query plans.
#   bench/run-customers.sh [COUNT [runs]]     (default 400000, 5; build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_customers; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"
"$build/bench/bench_customers" "${1:-400000}" "${2:-5}"
