#!/usr/bin/env bash
# Preparing and sending a normal send of 1,000,000 recipients.
#   P2: preparing the send as it is done before the first batch (units, batches, the record with
#       one detail row per recipient in the file) against the sqlcipher tool's .import of the same
#       numbers into a table of the same database (target <= 1.0). The preparation into a
#       temporary table, as it was before the rows went with the record, is shown beside it.
#   P5: the same send end to end to the loopback gateway (20 batches), as a ratio to P2
#       (target <= 1.5), with the longest time the event loop did not turn meanwhile (what a
#       window would freeze for). Peak memory of both (target <= 200 MB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
runs=${RUNS:-5}
if [ -z "${NO_BUILD:-}" ]; then
  "$root/scripts/deps"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF -DTELVORO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target bench_sendprep telvoro-gatewaysim >/dev/null
fi
bin="$build/bench/bench_sendprep"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/numbers.txt" <<'PY'
import random, sys
random.seed(7)
with open(sys.argv[1], "w") as f:
    for i in range(1_000_000):
        f.write("1%d%09d\n" % (random.choice([3, 5, 8]), i))
PY
key=${TELVORO_DB_KEY:-'Wm4#tZ9e'}

# The gateway runs as its own process, so only the client is measured.
cat > "$work/state.json" <<'JSON'
{"accounts":[{"account":"bench","password":"pw","agent":false,
  "products":[{"id":"p1","name":"bench","balance":100000000}]}]}
JSON
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/bin/telvoro-gatewaysim" --port "$port" --state "$work/state.json" >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$work"' EXIT
url="http://127.0.0.1:$port/"
sleep 0.5

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }

ours=() whole=() temp=() anchor=() anchor1k=() sends=() stalls=()
# Each measurement starts from a new database, as a first send does.
fresh() { rm -rf "$work/db"; mkdir -p "$work/db"; "$bin" init "$work/db"; }
for i in $(seq "$runs"); do
  fresh
  # The preparation as the program times it, and the whole process (start, reading the file,
  # opening the database) as the anchor is timed.
  s=$(date +%s%N)
  ours+=("$("$bin" prepare "$work/db" "$work/numbers.txt" | sed -nE 's/.*prepare_ms=([0-9]+).*/\1/p')")
  e=$(date +%s%N)
  whole+=("$(( (e - s) / 1000000 ))")
  fresh
  temp+=("$("$bin" prepare-temp "$work/db" "$work/numbers.txt" | sed -nE 's/.*prepare_ms=([0-9]+).*/\1/p')")
  fresh
  # Into the same database, at its page size (4 KiB); and into a new file of the tool's own
  # default (1 KiB pages, as this program's files were before).
  printf "PRAGMA key='%s';\nPRAGMA cipher_page_size=4096;\nCREATE TABLE IF NOT EXISTS imported(MobileNumber VARCHAR(24));\n.import %s imported\n" \
    "$key" "$work/numbers.txt" > "$work/import.sql"
  anchor+=("$(ms sqlcipher "$work/db/msgkeep.db" < "$work/import.sql")")
  rm -f "$work/plain-default.db"
  printf "PRAGMA key='%s';\nCREATE TABLE IF NOT EXISTS imported(MobileNumber VARCHAR(24));\n.import %s imported\n" \
    "$key" "$work/numbers.txt" > "$work/import-default.sql"
  anchor1k+=("$(ms sqlcipher "$work/plain-default.db" < "$work/import-default.sql")")
  fresh
  "$bin" send "$work/db" "$work/numbers.txt" "$url" > "$work/send.out"
  sends+=("$(sed -nE 's/.*send_ms=([0-9]+).*/\1/p' "$work/send.out")")
  stalls+=("$(sed -nE 's/.*longest_stall_ms=([0-9]+).*/\1/p' "$work/send.out")")
done
p2=$(printf '%s\n' "${ours[@]}" | median)
p2whole=$(printf '%s\n' "${whole[@]}" | median)
p2temp=$(printf '%s\n' "${temp[@]}" | median)
imp=$(printf '%s\n' "${anchor[@]}" | median)
imp1k=$(printf '%s\n' "${anchor1k[@]}" | median)
p5=$(printf '%s\n' "${sends[@]}" | median)
stall=$(printf '%s\n' "${stalls[@]}" | median)
mem_list=$(peak_kb "$bin" load "$work/db" "$work/numbers.txt")
fresh
mem_prep=$(peak_kb "$bin" prepare "$work/db" "$work/numbers.txt")
fresh
mem_send=$(peak_kb "$bin" send "$work/db" "$work/numbers.txt" "$url")
echo "P2 prepare 1,000,000 recipients: ${p2} ms; sqlcipher .import: ${imp} ms; ratio $(awk "BEGIN{printf \"%.2f\", $p2/$imp}") (target <= 1.0);" \
  "into a temporary table: ${p2temp} ms"
echo "   .import into a new file at the tool's default 1 KiB pages: ${imp1k} ms; ratio $(awk "BEGIN{printf \"%.2f\", $p2/$imp1k}")"
echo "   whole process (start, reading the numbers, opening the database, preparing): ${p2whole} ms;" \
  "ratio to .import $(awk "BEGIN{printf \"%.2f\", $p2whole/$imp}"), to .import at 1 KiB $(awk "BEGIN{printf \"%.2f\", $p2whole/$imp1k}")"
echo "runs (prepare, whole process, temporary, .import, .import 1 KiB, send): ${ours[*]} / ${whole[*]} / ${temp[*]} / ${anchor[*]} / ${anchor1k[*]} / ${sends[*]}"
echo "P5 send end to end (20 batches): ${p5} ms; ratio to P2 $(awk "BEGIN{printf \"%.2f\", $p5/$p2}") (target <= 1.5);" \
  "longest event-loop stall during the send: ${stall:-?} ms"
echo "peak memory: prepare $((mem_prep / 1024)) MB, send $((mem_send / 1024)) MB (target <= 200 MB);" \
  "the caller's list of 1,000,000 numbers alone: $((mem_list / 1024)) MB"
