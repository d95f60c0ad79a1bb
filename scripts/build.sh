#!/usr/bin/env bash
# Builds the page and then the program and its tests into build/. The program embeds the page, so
# Node.js 20 or newer and npm must be installed first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
if ! node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)' >/dev/null 2>&1 ||
   ! command -v npm >/dev/null 2>&1; then
  found=$(node --version 2>/dev/null || echo none)
  command -v npm >/dev/null 2>&1 || found="$found, without npm"
  echo "[setup] the page needs Node.js 20 or newer (found: $found);" \
    "install it (Debian 12's nodejs is 18) and run again" >&2
  exit 1
fi
# Optimised, with the line tables and function names a backtrace needs (-g1) but not the full debug
# information, which costs build time and no backtrace needs (measured in bench/README.md).
configure() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
}
# The page's command contract first (ui/src/contract/commands.ts, written from the program's command
# table), so that the page is type-checked against the commands being built.
configure 2>/dev/null
cmake --build build -j"$(nproc)" --target command_contract
# VARQESH_PAGE_CHECKED=1 leaves out the page's type check, for a caller that has just run it.
page_build=build
[ "${VARQESH_PAGE_CHECKED:-}" = 1 ] && page_build=bundle
(cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; } && npm run "$page_build" --silent)
# Again, now that the page's build is there to embed.
configure
cmake --build build -j"$(nproc)"
