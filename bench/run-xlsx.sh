#!/usr/bin/env bash
# Workbook reading and writing against openpyxl (the anchor) in the same run.
#  read:  200,000 rows x 9 columns (numbers, Chinese text, dates) through the workbook
#         interface, every cell's text, against openpyxl in read-only mode reading the same
#         cells; target ratio <= 0.2.
#  write: 1,000,000 rows x 9 text columns, against openpyxl's write-only mode; target ratio
#         <= 0.3 and peak memory <= 150 MB.
#  export: the customer export of a data folder of EXPORT_ROWS customers (made once by
#         bench/make-customers-db into $EXPORT_DIR, default /tmp/telvoro-export-db) to a
#         workbook, as the export dialog runs it, against the same openpyxl write-only anchor
#         for that many rows; target ratio <= 0.2. Prints where our time goes (count, rows,
#         zipping) and how long gzip takes for the sheet XML at levels 1 and 6, which is what
#         the workbook library's fixed deflate level costs. EXPORT_ROWS=0 skips it.
# Times are whole processes (start-up included); peak memory is /usr/bin/time -v's maximum
# resident set size.
#   bench/run-xlsx.sh [READ_ROWS] [WRITE_ROWS]    (build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
read_rows=${1:-200000}
write_rows=${2:-1000000}
export_rows=${EXPORT_ROWS:-1000000}
export_dir=${EXPORT_DIR:-/tmp/telvoro-export-db}
py=/usr/bin/python3

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_xlsxread bench_xlsxwrite \
         bench_exportcustomers bench_makecustomers; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Runs a command under /usr/bin/time -v; sets ms (wall), cpu (user + system, ms) and mb
# (peak RSS). On a busy machine the CPU time is the steadier figure.
measure() {
  local out=$tmp/time.txt
  /usr/bin/time -v -o "$out" "$@" >"$tmp/stdout.txt"
  ms=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; printf "%.0f", s*1000}' "$out")
  mb=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2/1024}' "$out")
  cpu=$(awk -F': ' '/User time|System time/ {s+=$2} END {printf "%.0f", s*1000}' "$out")
  cat "$tmp/stdout.txt"
}

echo "== making the read input: $read_rows rows x 9 columns (openpyxl write-only)"
"$py" - "$tmp/read.xlsx" "$read_rows" <<'PY'
import datetime, sys
import openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("客户资料")
ws.append(["手机号码", "姓名", "称呼", "工作单位", "固定电话", "QQ", "生日", "地址", "备注"])
base = datetime.date(1970, 1, 1)
for i in range(int(sys.argv[2])):
    ws.append([13800000000 + i, f"客户{i}", "先生", f"公司{i % 977}", f"010-{i:08d}", 100000 + i,
               base + datetime.timedelta(days=i % 15000), f"北京市朝阳区{i}号", f"备注 {i}"])
wb.save(sys.argv[1])
PY
ls -l "$tmp/read.xlsx" | awk '{printf "input: %.1f MB\n", $5/1048576}'

echo "== read"
measure "$build/bench/bench_xlsxread" "$tmp/read.xlsx"
ours_ms=$ms; ours_mb=$mb; ours_cpu=$cpu
measure "$py" - "$tmp/read.xlsx" <<'PY'
import sys, time
import openpyxl
start = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = wb.worksheets[0]
cells = chars = 0
for row in ws.iter_rows(values_only=True):
    for v in row:
        if v is not None:
            t = str(v)
            cells += 1
            chars += len(t)
print(f"openpyxl read-only  {cells} cells, {chars} chars, {1000 * (time.perf_counter() - start):.0f} ms in Python")
PY
anchor_ms=$ms; anchor_mb=$mb; anchor_cpu=$cpu
awk -v a="$ours_ms" -v b="$anchor_ms" -v am="$ours_mb" -v bm="$anchor_mb" -v ac="$ours_cpu" -v bc="$anchor_cpu" 'BEGIN {
  printf "read   telvoro %6d ms (cpu %6d) %5d MB | openpyxl read-only %6d ms (cpu %6d) %5d MB | ratio %.3f, cpu ratio %.3f (target <= 0.2)\n", a, ac, am, b, bc, bm, a / b, ac / bc }'

echo "== write: $write_rows rows x 9 text columns"
measure "$build/bench/bench_xlsxwrite" "$tmp/ours.xlsx" "$write_rows" 9
ours_ms=$ms; ours_mb=$mb; ours_cpu=$cpu
measure "$py" - "$tmp/anchor.xlsx" "$write_rows" <<'PY'
import sys, time
import openpyxl
start = time.perf_counter()
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("客户资料")
for r in range(int(sys.argv[2])):
    n = str(r)
    ws.append(["138" + n.rjust(8, "0")] + [f"客户{n}-{c}" for c in range(1, 9)])
wb.save(sys.argv[1])
print(f"openpyxl write-only  {1000 * (time.perf_counter() - start):.0f} ms in Python")
PY
anchor_ms=$ms; anchor_mb=$mb; anchor_cpu=$cpu
ls -l "$tmp/ours.xlsx" "$tmp/anchor.xlsx" | awk '{printf "%s %.1f MB\n", $NF, $5/1048576}'
awk -v a="$ours_ms" -v b="$anchor_ms" -v am="$ours_mb" -v bm="$anchor_mb" -v ac="$ours_cpu" -v bc="$anchor_cpu" 'BEGIN {
  printf "write  telvoro %6d ms (cpu %6d) %5d MB | openpyxl write-only %6d ms (cpu %6d) %5d MB | ratio %.3f, cpu ratio %.3f (target <= 0.3), peak %d MB (target <= 150)\n", a, ac, am, b, bc, bm, a / b, ac / bc, am }'

[ "$export_rows" -gt 0 ] || exit 0
echo "== export: $export_rows customers of one group to a workbook"
if [ ! -f "$export_dir/msgkeep.db" ]; then
  "$build/bench/bench_makecustomers" "$export_dir" "$export_rows" >/dev/null
fi
measure "$build/bench/bench_exportcustomers" "$export_dir" "$tmp/export.xlsx"
ours_ms=$ms; ours_mb=$mb; ours_cpu=$cpu
if [ "$export_rows" != "$write_rows" ]; then
  measure "$py" - "$tmp/anchor.xlsx" "$export_rows" <<'PY'
import sys, time
import openpyxl
start = time.perf_counter()
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("客户资料")
for r in range(int(sys.argv[2])):
    n = str(r)
    ws.append(["138" + n.rjust(8, "0")] + [f"客户{n}-{c}" for c in range(1, 9)])
wb.save(sys.argv[1])
print(f"openpyxl write-only  {1000 * (time.perf_counter() - start):.0f} ms in Python")
PY
  anchor_ms=$ms; anchor_cpu=$cpu
fi
ls -l "$tmp/export.xlsx" | awk '{printf "export file %.1f MB\n", $5/1048576}'
awk -v a="$ours_ms" -v b="$anchor_ms" -v am="$ours_mb" -v ac="$ours_cpu" -v bc="$anchor_cpu" 'BEGIN {
  printf "export telvoro %6d ms (cpu %6d) %5d MB | openpyxl write-only %6d ms (cpu %6d) | ratio %.3f, cpu ratio %.3f (target <= 0.2)\n", a, ac, am, b, bc, a / b, ac / bc }'
# What zipping the sheet costs at the library's level (6) and at the fastest level.
mkdir -p "$tmp/x" && (cd "$tmp/x" && unzip -q -o "$tmp/export.xlsx" xl/worksheets/sheet1.xml)
sheet="$tmp/x/xl/worksheets/sheet1.xml"
for level in 1 6; do
  /usr/bin/time -f '%e' -o "$tmp/gz.txt" gzip -c -"$level" "$sheet" >"$tmp/sheet.gz"
  printf 'sheet XML %.0f MB: gzip -%s %.1f s, %.1f MB\n' "$(stat -c %s "$sheet" | awk '{print $1/1048576}')" "$level" \
    "$(cat "$tmp/gz.txt")" "$(stat -c %s "$tmp/sheet.gz" | awk '{print $1/1048576}')"
done
