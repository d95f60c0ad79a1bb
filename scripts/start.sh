#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/build.sh
if [ -x build/varqesh ]; then
  exec build/varqesh "$@"
fi
# Without the window, the back end can still open the book and say where it is.
exec build/varqesh-cli "$@"
