#!/usr/bin/env bash
# Builds the benchmark programs, generates the 100,000-expense book once (kept until the generator
# changes), and runs every benchmark on fresh copies of it. Figures go to standard output and to
# $BUILD_DIR/bench-work/last-run.txt.
#
#   bash bench/run.sh [list|add|startup|lan ...]     (no name: all four)
#   BUILD_DIR=build-bench ROUNDS=7 ADDS=300 bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
ROUNDS=${ROUNDS:-7}
ADDS=${ADDS:-300}

command -v sqlite3 >/dev/null || { echo "[Bench] the sqlite3 command-line tool is needed (apt-get install sqlite3)" >&2; exit 1; }
cmake -S . -B "$BUILD_DIR" -G Ninja -DVARQESH_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target varqesh-bench-gen varqesh-bench varqesh-page-host

WORK=$(realpath "$BUILD_DIR")/bench-work
BOOK=$WORK/book-100k.db
STAMP=$WORK/book-100k.source
mkdir -p "$WORK"
want=$(sha256sum bench/gen_book.cpp | cut -d' ' -f1)
if [[ ! -f $BOOK || ! -f $STAMP || $(cat "$STAMP") != "$want" ]]; then
  echo "[Bench] generating the book (about half a minute)"
  rm -rf "$WORK/gen" "$BOOK"
  mkdir -p "$WORK/gen"
  XDG_DATA_HOME="$WORK/gen" "$BUILD_DIR/varqesh-bench-gen"
  cp "$WORK/gen/com.varqesh.app/varqesh.db" "$BOOK"
  rm -rf "$WORK/gen"
  echo "$want" > "$STAMP"
fi

{
  echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -r), sqlite3 $(sqlite3 --version | cut -d' ' -f1)"
  echo "# load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
  "$BUILD_DIR/varqesh-bench" --book "$BOOK" --page-host "$BUILD_DIR/varqesh-page-host" --work "$WORK/run" \
    --rounds "$ROUNDS" --adds "$ADDS" "$@"
} | tee "$WORK/last-run.txt"
rm -rf "$WORK/run"
