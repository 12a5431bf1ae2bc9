#!/usr/bin/env bash
# A full data disk during `telvoro-cli send` of 300,000 numbers: the data folder is a small
# tmpfs, and once the second batch is with the gateway (which holds each answer for a second)
# the rest of the tmpfs is filled. The send must stop before the next batch, say that the disk
# is full, exit 1, and leave a record that matches what the gateway accepted (every accepted
# number sent or of unknown result, none marked sent that the gateway did not accept).
#   bench/full-disk-send.sh               (root only; uses ./build; builds telvoro-cli and the gateway)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
count=${COUNT:-300000}
key=${TELVORO_DB_KEY:-'Wm4#tZ9e'}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: mounting a tmpfs needs root"
  exit 0
fi
[ -n "${NO_BUILD:-}" ] || cmake --build "$build" --target telvoro-cli telvoro-gatewaysim >/dev/null
cli="$build/bin/telvoro-cli"

work=$(mktemp -d)
sim=""
data="$work/data"
mkdir -p "$data"
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  mountpoint -q "$data" && umount "$data"
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=${SIZE:-96m} tmpfs "$data" 2>"$work/mount.err"; then
  echo "SKIP: cannot mount a tmpfs here: $(cat "$work/mount.err")"
  exit 0
fi
# shellcheck source=bench/send-check.sh
. "$root/bench/send-check.sh"
seq -f '13%09.0f' 0 $((count - 1)) > "$work/numbers.txt"
start_logging_gateway '*:late=1000'
export TELVORO_PASSWORD=pw
: > "$work/accepted.log"

set +e
"$cli" --account bench --server "127.0.0.1:$port" --data-dir "$data" send --yes --text "测试" \
  --numbers "$work/numbers.txt" >"$work/out.txt" 2>"$work/progress.txt" &
pid=$!
for _ in $(seq 1200); do
  grep -q '第2/' "$work/progress.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
# Everything left on the data disk goes to a filler file.
dd if=/dev/zero of="$data/filler" bs=1M status=none 2>/dev/null
dd if=/dev/zero of="$data/filler2" bs=4k status=none 2>/dev/null
wait "$pid"
status=$?
set -e
cp "$work/accepted.log" "$work/accepted.full"
batches_total=$(( (count + 49999) / 50000 ))
echo "exit status $status; said: $(tr '\n' ' ' < "$work/progress.txt" | tail -c 300)"
rm -f "$data/filler" "$data/filler2"

IFS='|' read -r batches accepted missing wrong unknown unsent < <(compare_record "$data" "$work/accepted.full")
full=no
grep -q '磁盘空间不足' "$work/progress.txt" && full=yes
stopped=no
[ "$batches" -lt "$batches_total" ] && stopped=yes
echo "gateway accepted $batches of $batches_total batches ($accepted numbers); record: unknown $unknown, not submitted $unsent; missing $missing, marked sent without acceptance $wrong"
if [ "$status" -eq 1 ] && [ "$full" = yes ] && [ "$stopped" = yes ] && [ "$missing" -eq 0 ] && [ "$wrong" -eq 0 ]; then
  echo "PASS: stopped at the next batch with the full-disk reason, exit 1, record matches the gateway"
else
  echo "FAIL: exit $status, full-disk reason $full, stopped $stopped, missing $missing, wrong $wrong"
  exit 1
fi
