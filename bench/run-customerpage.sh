#!/usr/bin/env bash
# Sign-in work and group clicks on the customer page with COUNT customers stored (default
# 1,000,000), offscreen with the real widgets. The data folder is made once by
# make-customers-db and kept in $BUILD/customers-COUNT.
#   bench/run-customerpage.sh [COUNT [runs]]     (build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
count=${1:-1000000}
data="$build/customers-$count"

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_gui_customerpage bench_makecustomers; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"
[ -f "$data/msgkeep.db" ] || BUILD="$build" "$root/bench/make-customers-db" "$data" "$count" demo
"$build/bench/bench_gui_customerpage" "$data" "${2:-5}"
