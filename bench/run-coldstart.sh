#!/usr/bin/env bash
# Cold start: the whole program from its start until the sign-in dialog is on the screen (on a
# virtual display, an existing data folder; target <= 300 ms median), then the data module
# alone (new and existing database), against the sqlcipher shell opening the same kind of file
# with the same key in the same run as an outside anchor.
#   bench/run-coldstart.sh [runs]     (default 30; build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
runs=${1:-30}

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_coldstart bench_guiplaindialog telvoro; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"

tmp=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
median() { sort -n | awk '{a[NR]=$1} END {printf "median %7.1f ms   min %7.1f   max %7.1f", a[int((NR+1)/2)]/1000, a[1]/1000, a[NR]/1000}'; }

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  echo "== whole program: start until the sign-in dialog is shown (virtual display, existing data folder)"
  display=$((200 + RANDOM % 500))
  Xvfb ":$display" -screen 0 1280x860x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  data="$tmp/program"
  mkdir -p "$data"
  # Microseconds from the start of a command until its window titled 系统登录 is mapped.
  start_once() {
    local s e pid
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name '^系统登录' >/dev/null 2>&1; do
      kill -0 "$pid" 2>/dev/null || { echo "$1 ended before its dialog was shown" >&2; return 1; }
      sleep 0.003
    done
    e=$(date +%s%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo $(( (e - s) / 1000 ))
  }
  start_once "$build/bin/telvoro" --data-dir "$data" >/dev/null # the first start makes the database
  # In turns with the anchor: a plain Qt dialog linked with the same libraries.
  program=() plain=()
  for _ in $(seq "$runs"); do
    program+=("$(start_once "$build/bin/telvoro" --data-dir "$data")")
    plain+=("$(start_once "$build/bench/bench_guiplaindialog")")
  done
  printf '%s\n' "${program[@]}" | median | sed 's/^/program to sign-in dialog         /'
  echo
  printf '%s\n' "${plain[@]}" | median | sed 's/^/anchor: plain Qt dialog           /'
  echo
fi

echo "== data module cold start"
"$build/bench/bench_coldstart" "$runs"

if command -v sqlcipher >/dev/null; then
  echo "== anchor: sqlcipher shell, keyed open + one read of an existing file (whole process)"
  key=${TELVORO_DB_KEY:-Wm4#tZ9e}
  printf "PRAGMA key = '%s';\ncreate table t (v);\ninsert into t values (1);\n" "${key//\'/\'\'}" | sqlcipher "$tmp/a.db" >/dev/null
  times=()
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    printf "PRAGMA key = '%s';\nselect count(*) from t;\n" "${key//\'/\'\'}" | sqlcipher "$tmp/a.db" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "sqlcipher shell                    median %7.1f ms   min %7.1f   max %7.1f\n", a[int((NR+1)/2)]/1000, a[1]/1000, a[NR]/1000}'
fi
