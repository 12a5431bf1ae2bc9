#!/usr/bin/env bash
# P1: pulling the unique mobile numbers out of a 1,000,000-line text file.
# Our driver (text reader + number filter) against GNU grep + awk on the same file, in the same
# run: `grep -oE '1[0-9]{10}' FILE | awk '!s[$0]++'`. Median of RUNS runs each (default 5).
# The file is GBK without a mark (the reader's ANSI mode), CR LF line ends, and mixes numbers,
# Chinese text, separators, "+86" prefixes, longer digit runs and duplicates. Target: ratio <= 0.25.
# Also: one 100 MB line through the same driver, to show that finding numbers stays linear in the
# text size (no re-validation of the rest of the text per match), and one 1 GB line (no line
# break at all), whose time and peak memory show that the file is read in bounded memory.
#   BEFORE=/path/to/an/older/bench_numbers  also times that binary in the same run, interleaved
#   BIG_MB=1024                             size of the line without breaks (0 skips it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${RUNS:-5}
before=${BEFORE:-}
big_mb=${BIG_MB:-1024}
"$root/scripts/deps"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF -DTELVORO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_numbers >/dev/null
bin="$build/bench/bench_numbers"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/numbers-gbk.txt"
/usr/bin/python3 - "$file" <<'PY'
import random, sys
rnd = random.Random(20261213)
names = ["张三", "李四", "王五", "赵六", "陈小明", "刘芳", "周杰", "吴敏", "郑强", "孙丽"]
places = ["北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "杭州市西湖区", "成都市武侯区"]
notes = ["老客户", "新客户，周末联系", "已付款", "请勿打扰", "会员卡到期", "欢迎光临！"]
pool = ["1%d%09d" % (rnd.choice([3, 4, 5, 7, 8, 9]), rnd.randrange(10**9)) for _ in range(400_000)]
num = lambda: rnd.choice(pool)
kinds = [
    lambda: num(),
    lambda: "%s,%s,%s" % (rnd.choice(names), num(), rnd.choice(places)),
    lambda: "%s\t%s\t%s" % (num(), rnd.choice(names), num()),
    lambda: "+86%s %s" % (num(), rnd.choice(notes)),
    lambda: "备注：%s 电话:%s；%s" % (rnd.choice(notes), num(), num()),
    lambda: "订单号：%08d，金额：%d.%02d元" % (rnd.randrange(10**8), rnd.randrange(1000), rnd.randrange(100)),
    lambda: "%s%s%03d" % (rnd.randrange(10**6), num(), rnd.randrange(1000)),  # inside a longer digit run
    lambda: "客户%s（%s）" % (rnd.choice(names), rnd.choice(places)),
]
with open(sys.argv[1], "wb") as f:
    for _ in range(1_000_000):
        f.write((rnd.choice(kinds)() + "\r\n").encode("gbk"))
PY

big="$work/one-line-100mb.txt"
/usr/bin/python3 - "$big" <<'PY'
import random, sys
rnd = random.Random(7)
parts = ["客户", "电话:", "13800000001", "1390000000", "，", "\t", "20240315", "+86", "备注"]
block = "".join(rnd.choice(parts) + str(rnd.randrange(10**6)) for _ in range(40000)).encode("gbk")
with open(sys.argv[1], "wb") as f:
    while f.tell() < 100 * 1024 * 1024:
        f.write(block)
PY

huge="$work/one-line-${big_mb}mb.txt"
if [ "$big_mb" -gt 0 ]; then
  /usr/bin/python3 - "$huge" "$big_mb" <<'PY'
import random, sys
rnd = random.Random(11)
parts = ["客户", "电话:", "13800000001", "1390000000", "，", "\t", "20240315", "+86", "备注"]
block = "".join(rnd.choice(parts) + str(rnd.randrange(10**6)) for _ in range(40000)).encode("gbk")
with open(sys.argv[1], "wb") as f:
    while f.tell() < int(sys.argv[2]) * 1024 * 1024:
        f.write(block)
PY
fi

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Wall time in ms, then CPU time (user + system, all processes of the command) in ms.
timed() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{printf "%d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4 / 1024}' "$work/time"
}
anchor_cmd="LC_ALL=C grep -oE '1[0-9]{10}' \"\$1\" | LC_ALL=C awk '!s[\$0]++' | wc -l"

ours_count=$("$bin" "$file" 2>/dev/null)
anchor_count=$(bash -c "$anchor_cmd" _ "$file")
ours=() theirs=() ours_cpu=() theirs_cpu=() old=() old_cpu=()
for _ in $(seq "$runs"); do
  read -r w c m < <(timed "$bin" "$file"); ours+=("$w"); ours_cpu+=("$c"); ours_mb=$m
  read -r w c _ < <(timed bash -c "$anchor_cmd" _ "$file"); theirs+=("$w"); theirs_cpu+=("$c")
  if [ -n "$before" ]; then
    read -r w c m < <(timed "$before" "$file"); old+=("$w"); old_cpu+=("$c"); old_mb=$m
  fi
done
t_ours=$(printf '%s\n' "${ours[@]}" | median)
t_anchor=$(printf '%s\n' "${theirs[@]}" | median)
c_ours=$(printf '%s\n' "${ours_cpu[@]}" | median)
c_anchor=$(printf '%s\n' "${theirs_cpu[@]}" | median)
read -r big_ms _ big_mem < <(timed "$bin" "$big")
read -r big_grep_ms _ _ < <(timed bash -c "$anchor_cmd" _ "$big")
big_count=$("$bin" "$big" 2>/dev/null)
big_grep_count=$(bash -c "$anchor_cmd" _ "$big")
size_mb=$(awk "BEGIN{printf \"%.1f\", $(stat -c %s "$file")/1048576}")
echo "file: 1,000,000 lines, GBK, ${size_mb} MB"
echo "unique numbers: ours ${ours_count}, grep+awk ${anchor_count} ($([ "$ours_count" = "$anchor_count" ] && [ "$big_count" = "$big_grep_count" ] && echo same || echo DIFFERENT))"
echo "P1 ours: ${t_ours} ms (peak ${ours_mb} MB); grep+awk: ${t_anchor} ms; ratio $(awk "BEGIN{printf \"%.3f\", $t_ours/$t_anchor}") (target <= 0.25)"
echo "   CPU time (the pipeline runs on two cores): ours ${c_ours} ms; grep+awk ${c_anchor} ms; ratio $(awk "BEGIN{printf \"%.3f\", $c_ours/$c_anchor}")"
if [ -n "$before" ]; then
  t_old=$(printf '%s\n' "${old[@]}" | median)
  c_old=$(printf '%s\n' "${old_cpu[@]}" | median)
  echo "   before ($before): ${t_old} ms (cpu ${c_old} ms, peak ${old_mb} MB); ratio $(awk "BEGIN{printf \"%.3f\", $t_old/$t_anchor}")"
fi
echo "one 100 MB line: ours ${big_ms} ms ($(awk "BEGIN{printf \"%.0f\", 100000/$big_ms}") MB/s, peak ${big_mem} MB), grep+awk ${big_grep_ms} ms; unique numbers ${big_count} / ${big_grep_count}"
if [ "$big_mb" -gt 0 ]; then
  read -r huge_ms _ huge_mem < <(timed "$bin" "$huge")
  huge_count=$("$bin" "$huge" 2>/dev/null)
  echo "one ${big_mb} MB line: ours ${huge_ms} ms, peak ${huge_mem} MB, unique numbers ${huge_count}"
  if [ -n "$before" ]; then
    read -r huge_ms _ huge_mem < <(timed "$before" "$huge")
    echo "   before: ${huge_ms} ms, peak ${huge_mem} MB"
  fi
fi
echo "   load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$ours_count" = "$anchor_count" ] && [ "$big_count" = "$big_grep_count" ]
