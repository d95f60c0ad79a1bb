#!/usr/bin/env bash
# Builds everything and runs every test: the back end's tests through CTest (the window and
# browser tests among them), then the page's own tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/build.sh
status=0
if [ -f ui/package.json ]; then
  (cd ui && npm test --silent) || status=1
fi
rm -f build/reliability-counts.txt
ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
# What the fuzz, load and kill tests counted.
if [ -f build/reliability-counts.txt ]; then sort build/reliability-counts.txt; fi
exit $status
