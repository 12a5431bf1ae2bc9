#!/usr/bin/env bash
# The "统计" page drawing a year of 1,000,000 detail rows (365 sends of one account): the time
# from opening the page on that year until it is painted, the sums included (target < 300 ms,
# median of RUNS), against the anchor of the sqlcipher tool summing the same rows per month
# with the plain statement (join of each detail row to its send, grouped by month).
#   bench/run-statistics.sh [ROWS] [RUNS]    (build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
rows=${1:-1000000}
runs=${2:-5}

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_gui_statistics; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"
bin="$build/bench/bench_gui_statistics"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
key=${TELVORO_DB_KEY:-'Wm4#tZ9e'}

echo "== $rows detail rows over 2025"
"$bin" init "$tmp" "$rows"

echo "== anchor: sqlcipher, the plain per-month sums (3 runs)"
anchor=()
for i in 1 2 3; do
  s=$(date +%s%N)
  sqlcipher "$tmp/msgkeep.db" >/dev/null <<SQL
PRAGMA key='$key';
select substr(d.SendTime,1,7),sum(case when d.Success=1 then d.SmsCount else 0 end),
       sum(case when d.Success=1 then 0 else d.SmsCount end)
from SmsRecordDetails d join SmsRecords r on r.ID=d.RecordId
where r.UserId=1 and d.SendTime>='2025-01-01' and d.SendTime<'2026-01-01' group by 1;
SQL
  e=$(date +%s%N)
  anchor+=($(( (e - s) / 1000000 )))
done
echo "anchor ms: ${anchor[*]}"

echo "== the page on 2025 ($runs runs)"
QT_QPA_PLATFORM=offscreen "$bin" draw "$tmp" "$runs" | tee "$tmp/draw.txt"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
sums=$(sed -n 's/.*sums \([0-9]*\) ms.*/\1/p' "$tmp/draw.txt" | median)
drawn=$(sed -n 's/.*page drawn \([0-9]*\) ms.*/\1/p' "$tmp/draw.txt" | median)
drawncpu=$(sed -n 's/.*page drawn [0-9]* ms (cpu \([0-9]*\) ms).*/\1/p' "$tmp/draw.txt" | median)
amed=$(printf '%s\n' "${anchor[@]}" | median)
echo "median: sums $sums ms, page drawn $drawn ms (cpu $drawncpu ms; target < 300), anchor $amed ms"
