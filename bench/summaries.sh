#!/usr/bin/env bash
# Builds and runs the contact summaries benchmark (contact_summaries.cpp): get_contact_summaries on
# books of 3,000 and 30,000 contacts beside one GROUP BY of the same figures. It makes its own books
# under $BUILD_DIR/bench-work/summaries and removes them at the end.
#
#   bash bench/summaries.sh
#   BUILD_DIR=build-bench ROUNDS=7 CONTACTS=3000,30000 bash bench/summaries.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARQESH_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-3}" --target varqesh-bench-summaries
WORK=$(realpath "$BUILD_DIR")/bench-work
mkdir -p "$WORK"
{
  echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -r)"
  echo "# load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
  "$BUILD_DIR/varqesh-bench-summaries" --work "$WORK/summaries" --rounds "${ROUNDS:-7}" --contacts "${CONTACTS:-3000,30000}"
} | tee "$WORK/summaries-last-run.txt"
