#!/usr/bin/env bash
# Builds the gateway answer fuzzer with clang in its own build folder and runs it.
# Usage: tests/fuzz/run-gateway-fuzz.sh [SECONDS]   (default 180)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
seconds=${1:-180}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTELVORO_FUZZ=ON -DTELVORO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_gateway_answers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/tests/fuzz/corpus-gateway/"* "$work/"
cd "$work"
"$build/tests/fuzz/fuzz_gateway_answers" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 "$work"
