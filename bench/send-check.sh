# Shared by the send benchmarks that check the record against the gateway (sourced, not run):
# a loopback gateway that logs each accepted batch, and the comparison of a send's record with
# that log.
#   $build, $work and $key are set by the caller.

# Starts the gateway on a free port with fault "$1" (empty: none), logging accepted batches to
# $work/accepted.log; sets $port and $sim.
start_logging_gateway() {
  cat > "$work/state.json" <<'JSON'
{"accounts":[{"account":"bench","password":"pw","agent":false,
  "products":[{"id":"p1","name":"bench","balance":100000000000}]}]}
JSON
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  local fault=()
  [ -z "$1" ] || fault=(--fault "$1")
  "$build/bin/telvoro-gatewaysim" --port "$port" --state "$work/state.json" "${fault[@]}" \
    --accepted-log "$work/accepted.log" >/dev/null &
  sim=$!
  sleep 0.5
}

# Runs SQL "$2" on the database of data folder "$1" (made by this version: 4 KiB cipher pages).
sql_in() { printf "PRAGMA key='%s';\nPRAGMA cipher_page_size=4096;\n%s\n" "$key" "$2" | sqlcipher "$1/msgkeep.db"; }

# Compares the detail rows of the database in data folder "$1" with the accepted batches of log
# "$2" and prints "batches|accepted|missing|wrong|unknown|unsent": accepted batches and numbers;
# accepted numbers the record holds neither as sent nor as unknown; numbers marked sent that
# the gateway did not accept; numbers of unknown result; numbers never submitted.
compare_record() {
  {
    echo "create temp table acc(first text,last text,n integer);"
    awk -F'\t' '{printf "insert into acc values(%c%s%c,%c%s%c,%s);\n",39,$3,39,39,$4,39,$2}' "$2"
    echo "select (select count(*) from acc),"
    echo " (select coalesce(sum(n),0) from acc),"
    echo " (select coalesce(sum(n),0) from acc) - (select count(*) from SmsRecipientStates d join acc on d.MobileNumber between acc.first and acc.last where d.State in (1,2)),"
    echo " (select count(*) from SmsRecipientStates d where d.State=2 and not exists(select 1 from acc where d.MobileNumber between acc.first and acc.last)),"
    echo " (select count(*) from SmsRecipientStates where State=1),"
    echo " (select count(*) from SmsRecipientStates where State=0);"
  } > "$work/check.sql"
  sql_in "$1" "$(cat "$work/check.sql")"
}
