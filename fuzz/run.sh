#!/usr/bin/env bash
# Builds the fuzz targets with clang, or runs one of them for a bounded time.
#
#   fuzz/run.sh build BUILD_DIR             configures and builds fuzz/ into BUILD_DIR
#   fuzz/run.sh run BUILD_DIR NAME SECONDS  runs NAME_fuzzer for SECONDS from fuzz/corpus/NAME
#
# A run keeps what it finds new in BUILD_DIR/work/NAME (never in the source tree) and writes a
# failing input to BUILD_DIR/artifacts/. Its count of inputs is printed, and appended to
# $VARQESH_COUNTS_FILE when that is set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
build=$2
case "$mode" in
  build)
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2
    ;;
  run)
    name=$3
    seconds=$4
    mkdir -p "$build/work/$name" "$build/artifacts"
    log="$build/work/$name.log"
    status=0
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 "$build/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/${name}-" \
      "$build/work/$name" "$here/corpus/$name" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
    if [ "$status" -ne 0 ] || [ -z "$runs" ]; then
      tail -60 "$log"
      echo "[Fuzz] $name: failed (status $status); the input is under $build/artifacts/"
      exit 1
    fi
    line="[Fuzz] $name: $runs inputs in $seconds s, no fault"
    echo "$line"
    if [ -n "${VARQESH_COUNTS_FILE:-}" ]; then echo "$line" >>"$VARQESH_COUNTS_FILE"; fi
    ;;
  *)
    echo "usage: $0 build BUILD_DIR | run BUILD_DIR NAME SECONDS" >&2
    exit 2
    ;;
esac
