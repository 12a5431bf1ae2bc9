#!/usr/bin/env bash
# Kills `telvoro-cli send` of 300,000 numbers with SIGKILL at random moments, against a loopback
# gateway that accepts each batch and holds its answer for a second, then checks after each kill
# that the record matches what the gateway accepted: every accepted number is in the record as
# sent or result unknown, no number is marked sent that the gateway did not accept, and
# `resend ID --unsent` submits exactly the never-submitted ones.
#   KILLS=30 bench/kill-send.sh            (uses ./build; builds telvoro-cli and the gateway)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
kills=${KILLS:-30}
count=${COUNT:-300000}
[ -n "${NO_BUILD:-}" ] || cmake --build "$build" --target telvoro-cli telvoro-gatewaysim >/dev/null
cli="$build/bin/telvoro-cli"
key=${TELVORO_DB_KEY:-'Wm4#tZ9e'}

work=$(mktemp -d)
sim=""
# shellcheck source=bench/send-check.sh
. "$root/bench/send-check.sh"
trap '[ -n "$sim" ] && kill $sim 2>/dev/null; rm -rf "$work"' EXIT
seq -f '13%09.0f' 0 $((count - 1)) > "$work/numbers.txt"
start_logging_gateway '*:late=1000'
export TELVORO_PASSWORD=pw
cliargs=(--account bench --server "127.0.0.1:$port")

sql() { sql_in "$work/data" "$1"; }

missing_total=0 twice_total=0 wrong_sent_total=0 resend_bad=0 unknown_total=0
for k in $(seq "$kills"); do
  rm -rf "$work/data"; mkdir -p "$work/data"; : > "$work/accepted.log"
  "$cli" "${cliargs[@]}" --data-dir "$work/data" send --yes --text "测试" --numbers "$work/numbers.txt" \
    >/dev/null 2>"$work/progress.txt" &
  pid=$!
  # Most kills fall among the batches (from the first submission on, the six batches take about
  # six seconds); some fall in the preparation before it.
  delay=$(/usr/bin/python3 -c 'import random; print(round(random.uniform(0.0, 7.0), 2))')
  if [ $((RANDOM % 5)) -eq 0 ]; then
    delay="prep+$(/usr/bin/python3 -c 'import random; print(round(random.uniform(0.2, 3.0), 2))')"
    sleep "${delay#prep+}"
  else
    for _ in $(seq 1200); do
      grep -q '第1/' "$work/progress.txt" 2>/dev/null && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    sleep "$delay"
  fi
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  cp "$work/accepted.log" "$work/accepted.kill"
  id=$(sql "select max(ID) from SmsRecords;")
  if [ -z "$id" ]; then
    acc=$(wc -l < "$work/accepted.kill")
    echo "kill $k after ${delay}s: no record; gateway accepted $acc batches"
    missing_total=$((missing_total + acc)); continue
  fi
  IFS='|' read -r batches accepted missing wrong unknown unsent < <(compare_record "$work/data" "$work/accepted.kill")
  twice=$(awk -F'\t' '{print $3}' "$work/accepted.kill" | sort | uniq -d | wc -l)
  missing_total=$((missing_total + missing)); wrong_sent_total=$((wrong_sent_total + wrong))
  twice_total=$((twice_total + twice)); unknown_total=$((unknown_total + unknown))
  # Resending the never-submitted ones must submit exactly those, and the first send then has
  # none left that it counts as never submitted (the resend took them over).
  expect_first=$(sql "select MobileNumber from SmsRecipientStates where RecordId=$id and State=0 order by ID limit 1;")
  : > "$work/accepted.log"
  "$cli" "${cliargs[@]}" --data-dir "$work/data" resend "$id" --unsent --yes >/dev/null 2>&1 || true
  resent=$(awk -F'\t' '{s+=$2} END {print s+0}' "$work/accepted.log")
  first_resent=$(head -n 1 "$work/accepted.log" | cut -f3)
  left=$(sql "select count(*) from SmsRecipientStates where RecordId=$id and State=0;")
  ok=yes
  if [ "$resent" != "$unsent" ] || [ "$first_resent" != "$expect_first" ] || [ "$left" != 0 ]; then
    ok=no; resend_bad=$((resend_bad + 1))
  fi
  echo "kill $k after ${delay}s: gateway accepted $batches batches ($accepted numbers); record: unknown $unknown, not submitted $unsent; missing $missing, marked sent without acceptance $wrong; resend --unsent submitted $resent ($ok)"
done
echo "SUMMARY kills=$kills missing=$missing_total counted_twice=$twice_total sent_without_acceptance=$wrong_sent_total unknown_numbers=$unknown_total resend_mismatches=$resend_bad"
