#!/usr/bin/env bash
# Builds the workbook reader fuzz targets with clang and runs each for SECONDS (default 180),
# seeded with the workbook fixtures (among them inputs earlier runs found). Findings are
# written to $OUT (default /tmp/office-fuzz).
#   tests/fuzz/office-run.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build-fuzz}
secs=${1:-180}
out=${OUT:-/tmp/office-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_FUZZ=ON \
  -DTELVORO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_office_file fuzz_office_biff fuzz_office_sheetxml >/dev/null
mkdir -p "$out"/{file,biff,sheetxml}
cp "$root"/tests/fixtures/office/*.xls* "$out/file/"
cp "$root"/tests/fixtures/office/*.xls "$out/biff/"
cp "$root"/tests/fuzz/office-corpus-sheetxml/* "$out/sheetxml/"
for t in file biff sheetxml; do
  "$build/tests/fuzz/fuzz_office_$t" -max_total_time="$secs" -rss_limit_mb=2048 -max_len=100000 \
    -artifact_prefix="$out/$t-" "$out/$t" 2>&1 | grep -E '^#[0-9]+ +DONE|ERROR|SUMMARY' || true
done
