#!/usr/bin/env bash
# Builds and runs the contacts benchmark (contact_summaries.cpp): get_contact_summaries on books of
# 3,000, 10,000, 30,000 and 100,000 contacts beside one GROUP BY of the same figures; get_contacts_page's
# first page and three searches on the books of 3,000 and 30,000 contacts beside one count-and-totals
# statement and the same 20 rows; one contact's statement of 5,000 and 15,000 lines, each the first
# call of a program just started, beside `sqlite3 -json` on the same statements. It makes its own
# books under $BUILD_DIR/bench-work/summaries and removes them at the end. Also `bash bench/run.sh
# summaries`.
#
#   bash bench/summaries.sh
#   BUILD_DIR=build-bench ROUNDS=7 CONTACTS=3000,10000,30000,100000 PAGES=3000,30000 LINES=5000,15000 bash bench/summaries.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
command -v sqlite3 >/dev/null || { echo "[Bench] the sqlite3 command-line tool is needed (apt-get install sqlite3)" >&2; exit 1; }
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARQESH_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-3}" --target varqesh-bench-summaries
WORK=$(realpath "$BUILD_DIR")/bench-work
mkdir -p "$WORK"
{
  echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -r), sqlite3 $(sqlite3 --version | cut -d' ' -f1)"
  echo "# load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
  # The rows a contact's statement leaves out are told on standard error, one line each.
  "$BUILD_DIR/varqesh-bench-summaries" --work "$WORK/summaries" --rounds "${ROUNDS:-7}" \
    --contacts "${CONTACTS:-3000,10000,30000,100000}" --pages "${PAGES:-3000,30000}" --lines "${LINES:-5000,15000}"
} | tee "$WORK/summaries-last-run.txt"
