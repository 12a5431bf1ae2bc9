#!/usr/bin/env bash
# A one-number `telvoro-cli send` in a data folder with history (1,000,000 customers and an
# earlier send of 1,000,000 recipients) against the same send in an empty folder, as whole
# processes, in interleaved pairs (target: the median ratio <= 1.3). Whatever a send does that
# grows with the file (reading it whole, scanning a table) shows here and in no benchmark that
# starts from an empty folder.
#   RUNS=9 bench/run-send-history.sh     (build: $BUILD or build-bench; NO_BUILD=1 to skip it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
runs=${RUNS:-9}
customers=${CUSTOMERS:-1000000}
if [ -z "${NO_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
    -DTELVORO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target telvoro-cli telvoro-gatewaysim bench_makecustomers >/dev/null
fi
cli="$build/bin/telvoro-cli"

work=$(mktemp -d)
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$work"' EXIT
cat > "$work/state.json" <<'JSON'
{"accounts":[{"account":"bench","password":"pw","agent":false,
  "products":[{"id":"p1","name":"bench","balance":100000000000}]}]}
JSON
# A gateway of its own for this run, keeping only the last requests.
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/bin/telvoro-gatewaysim" --port "$port" --state "$work/state.json" --keep-requests 10 >/dev/null &
sim=$!
sleep 0.5
export TELVORO_PASSWORD=pw
send() { "$cli" --account bench --server "127.0.0.1:$port" --data-dir "$1" send --yes --text "测试" "${@:2}" >/dev/null 2>&1; }

# The folder with history: the customers, then a send of 1,000,000 numbers.
"$build/bench/bench_makecustomers" "$work/history" "$customers" bench >/dev/null
seq -f '13%09.0f' 0 999999 > "$work/numbers.txt"
send "$work/history" --numbers "$work/numbers.txt"
mkdir -p "$work/empty"
size=$(du -sm "$work/history/msgkeep.db" | cut -f1)

ms() { local s e; s=$(date +%s%N); "$@"; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# One send in each first: the first send after a folder was made reads the whole file once.
send "$work/history" --to 13900000000
send "$work/empty" --to 13900000000
hist=() empty=()
for i in $(seq "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then
    hist+=("$(ms send "$work/history" --to 13900000000)")
    empty+=("$(ms send "$work/empty" --to 13900000000)")
  else
    empty+=("$(ms send "$work/empty" --to 13900000000)")
    hist+=("$(ms send "$work/history" --to 13900000000)")
  fi
done
h=$(printf '%s\n' "${hist[@]}" | median)
e=$(printf '%s\n' "${empty[@]}" | median)
echo "one-number send: ${h} ms in a folder with history (${size} MB: $customers customers, a send of 1,000,000);" \
  "${e} ms in an empty folder; ratio $(awk "BEGIN{printf \"%.2f\", $h/$e}") (target <= 1.3)"
echo "runs (history / empty): ${hist[*]} / ${empty[*]}"
