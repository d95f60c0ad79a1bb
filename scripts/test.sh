#!/usr/bin/env bash
# Builds everything and runs every test: the page's own tests, then the back end's tests through
# CTest (the window and browser tests among them). With --quick, the unit and page tests alone; with
# --rest, everything the quick tier does not run (the two together are the whole run, and the quick
# tier fails within minutes where a unit test is broken).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mode=${1:-}
case "$mode" in
  ""|--quick|--rest) ;;
  *) echo "usage: $0 [--quick|--rest]" >&2; exit 2 ;;
esac
# --quick: the C++ unit tests and the page's own tests only (no fuzz build, browsers, window or load
# tests), in the build/ there is, or in one configured as scripts/build.sh does, without the page build.
if [ "$mode" = "--quick" ]; then
  bash scripts/install-deps.sh
  (cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; })
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
  fi
  cmake --build build -j"$(nproc)" --target varqesh_tests
  status=0
  ctest --test-dir build --output-on-failure -L unit -j"$(nproc)" || status=1
  (cd ui && npm test --silent) || status=1
  exit $status
fi
# --rest follows the quick tier, whose page tests began with the page's type check.
if [ "$mode" = "--rest" ]; then VARQESH_PAGE_CHECKED=1 bash scripts/build.sh; else bash scripts/build.sh; fi
status=0
page_log=build/page-tests.txt
# The page's tests without its type check, which the page build above has just run.
if [ -f ui/package.json ] && [ "$mode" != "--rest" ]; then
  (cd ui && npx --no-install vitest run) 2>&1 | tee "$page_log" || status=1
fi
rm -f build/reliability-counts.txt
# Two more tests at a time than there are processors: the browser tests spend much of their time
# waiting on the page (typing at a person's pace, the kit's animations), which left a processor idle.
rest=()
[ "$mode" = "--rest" ] && rest=(-LE unit)
ctest --test-dir build --output-on-failure -j"$(( $(nproc) + 2 ))" "${rest[@]}" || status=1
# What the fuzz, load and kill tests counted.
if [ -f build/reliability-counts.txt ]; then sort build/reliability-counts.txt; fi
# The page's failed tests again, last, where a short view of this output still shows them.
if [ -f "$page_log" ] && grep -q -E 'FAIL|Failed Tests' "$page_log"; then
  echo "Page tests that failed:"
  sed 's/\x1b\[[0-9;]*m//g' "$page_log" | grep -E '(FAIL|×) ' | sort -u | head -40
fi
exit $status
