#!/usr/bin/env bash
# Lays out the C++ sources as .clang-format says; with --check, changes nothing and fails naming each
# file that differs (the unit tests run it so). The files are those git tracks, or every C++ file
# under the tree where there is no git work tree (a copy of the sources).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = "--check" ]; then
  differing=$(clang-format --dry-run "${files[@]}" 2>&1 | sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
  if [ -n "$differing" ]; then
    echo "not laid out as .clang-format says (bash scripts/format.sh lays them out):" >&2
    echo "$differing" >&2
    exit 1
  fi
  exit 0
fi
clang-format -i "${files[@]}"
