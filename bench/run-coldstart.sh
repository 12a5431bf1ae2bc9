#!/usr/bin/env bash
# Cold start of the data module (new and existing database), against the sqlcipher shell
# opening the same kind of file with the same key in the same run as an outside anchor.
#   bench/run-coldstart.sh [runs]     (default 30; build folder: $BUILD or build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
runs=${1:-30}

log=$(mktemp)
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVORO_BUILD_TESTS=OFF \
         -DTELVORO_BUILD_BENCH=ON && cmake --build "$build" -j2 --target bench_coldstart; } >"$log" 2>&1; then
  grep -E 'error|FAILED' "$log" | head -n 20 >&2
  rm -f "$log"
  echo "build failed" >&2
  exit 1
fi
rm -f "$log"

echo "== data module cold start"
"$build/bench/bench_coldstart" "$runs"

if command -v sqlcipher >/dev/null; then
  echo "== anchor: sqlcipher shell, keyed open + one read of an existing file (whole process)"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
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
