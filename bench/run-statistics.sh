#!/usr/bin/env bash
# The "统计" page drawing a year of 1,000,000 recipients (365 sends of one account): the time
# from opening the page on that year until it is painted, the sums included (target < 300 ms,
# median of RUNS), for sends stored as this version stores them, for the same sends stored as
# an earlier version did (after the upgrade summed them per day) and for that file before the
# upgrade summed them; against the anchor of the sqlcipher tool summing the earlier version's
# rows per month with the plain statement (join of each detail row to its send, by month).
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

echo "== $rows recipients over 2025, as this version sends (a row per batch)"
"$bin" init "$tmp/new" "$rows" new
echo "== the same as an earlier version stored them (every recipient with its time), then upgraded"
"$bin" init "$tmp/old" "$rows" old
# The same file before its older sends were summed per day (the window program's first start
# leaves that to the progress window): the detail rows are summed as before.
cp -r "$tmp/old" "$tmp/unsummed"
sqlcipher "$tmp/unsummed/msgkeep.db" >/dev/null <<SQL
PRAGMA key='$key';
PRAGMA cipher_page_size=4096;
drop trigger Trg_SmsRecordDaySums_Delete;
drop table SmsRecordDaySums;
SQL

echo "== anchor: sqlcipher, the plain per-month sums of the earlier version's rows (3 runs)"
anchor=()
for i in 1 2 3; do
  s=$(date +%s%N)
  sqlcipher "$tmp/unsummed/msgkeep.db" >/dev/null <<SQL
PRAGMA key='$key';
PRAGMA cipher_page_size=4096;
select substr(d.SendTime,1,7),sum(case when d.Success=1 then d.SmsCount else 0 end),
       sum(case when d.Success=1 then 0 else d.SmsCount end)
from SmsRecordDetails d join SmsRecords r on r.ID=d.RecordId
where r.UserId=1 and d.SendTime>='2025-01-01' and d.SendTime<'2026-01-01' group by 1;
SQL
  e=$(date +%s%N)
  anchor+=($(( (e - s) / 1000000 )))
done
echo "anchor ms: ${anchor[*]}"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "== the page on 2025, $runs rounds, the three files in turn"
for _ in $(seq "$runs"); do
  QT_QPA_PLATFORM=offscreen "$bin" draw "$tmp/new" 1 | sed 's/^run 1/new/' | tee -a "$tmp/new.txt"
  QT_QPA_PLATFORM=offscreen "$bin" draw "$tmp/old" 1 | sed 's/^run 1/old/' | tee -a "$tmp/old.txt"
  QT_QPA_PLATFORM=offscreen "$bin" draw "$tmp/unsummed" 1 unsummed | sed 's/^run 1/unsummed/' | tee -a "$tmp/unsummed.txt"
done
amed=$(printf '%s\n' "${anchor[@]}" | median)
for f in new old unsummed; do
  sums=$(sed -n 's/.*sums \([0-9]*\) ms.*/\1/p' "$tmp/$f.txt" | median)
  drawn=$(sed -n 's/.*page drawn \([0-9]*\) ms.*/\1/p' "$tmp/$f.txt" | median)
  drawncpu=$(sed -n 's/.*page drawn [0-9]* ms (cpu \([0-9]*\) ms).*/\1/p' "$tmp/$f.txt" | median)
  printf '%-9s median: sums %s ms, page drawn %s ms (cpu %s ms; target < 300)\n' "$f" "$sums" "$drawn" "$drawncpu"
done
echo "anchor median $amed ms"
