#!/usr/bin/env bash
# Builds the benchmark programs (with the page, which the window and the browser benchmarks show),
# generates the 100,000-expense book once (kept until the generator changes), and runs every
# benchmark on fresh copies of it; the contacts benchmark makes its own two books. Figures go to
# standard output and to $BUILD_DIR/bench-work/last-run.txt.
#
#   bash bench/run.sh [list|add|startup|lan|backup|window|browser|contacts|body ...]
#   (no name: all but body, which runs on demand)
#   BUILD_DIR=build-bench ROUNDS=7 ADDS=300 bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
ROUNDS=${ROUNDS:-7}
ADDS=${ADDS:-300}

command -v sqlite3 >/dev/null || { echo "[Bench] the sqlite3 command-line tool is needed (apt-get install sqlite3)" >&2; exit 1; }
command -v zip >/dev/null || { echo "[Bench] the zip tool is needed (apt-get install zip)" >&2; exit 1; }
# The page: the window and the page host embed ui/dist as it is when they are built.
if command -v npm >/dev/null && [[ -f ui/package.json ]]; then
  (cd ui && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; } \
    && npm run build --silent)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARQESH_BENCH=ON >/dev/null
targets=(varqesh-bench-gen varqesh-bench varqesh-page-host)
window=()
# The window is built where GTK and WebKitGTK are installed (the test command installs them).
if grep -q '^build varqesh:' "$BUILD_DIR/build.ninja"; then
  targets+=(varqesh varqesh-bench-bare-view)
  window=(--window "$(realpath "$BUILD_DIR")/varqesh" --bare-view "$(realpath "$BUILD_DIR")/varqesh-bench-bare-view"
    --page-dir "$(realpath ui/dist)")
fi
cmake --build "$BUILD_DIR" -j"${JOBS:-3}" --target "${targets[@]}"

native=()
browser=0
contacts=0
summaries=0  # the contacts' reads beside plain SQL (bench/summaries.sh): on demand only, it takes minutes
if [[ $# -eq 0 ]]; then
  native=(list add startup lan backup window)
  browser=1
  contacts=1
fi
for name in "$@"; do
  case $name in
    browser) browser=1 ;;
    contacts) contacts=1 ;;
    summaries) summaries=1 ;;
    *) native+=("$name") ;;
  esac
done

WORK=$(realpath "$BUILD_DIR")/bench-work
BOOK=$WORK/book-100k.db
STAMP=$WORK/book-100k.source
mkdir -p "$WORK"
want=$(sha256sum bench/gen_book.cpp | cut -d' ' -f1)
# The contacts and the long-body benchmarks need no generated book.
needs_book=$browser
for name in "${native[@]}"; do [[ $name == body ]] || needs_book=1; done
if [[ $needs_book -eq 1 && (! -f $BOOK || ! -f $STAMP || $(cat "$STAMP") != "$want") ]]; then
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
  if [[ ${#native[@]} -gt 0 ]]; then
    "$BUILD_DIR/varqesh-bench" --book "$BOOK" --page-host "$BUILD_DIR/varqesh-page-host" --work "$WORK/run" \
      "${window[@]}" --rounds "$ROUNDS" --adds "$ADDS" "${native[@]}"
  fi
  if [[ $browser -eq 1 || $contacts -eq 1 ]] && command -v node >/dev/null && command -v chromium >/dev/null; then
    (cd tests/e2e && { [[ node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund >/dev/null; })
  fi
  if [[ $browser -eq 1 ]]; then
    if command -v node >/dev/null && command -v chromium >/dev/null; then
      # The empty book the window benchmark made, or a new one from the page host's first start.
      empty=$WORK/run/empty-book/com.varqesh.app/varqesh.db
      if [[ ! -f $empty ]]; then
        "$BUILD_DIR/varqesh-bench" --book "$BOOK" --page-host "$BUILD_DIR/varqesh-page-host" --work "$WORK/run" \
          --rounds 2 empty-book >/dev/null
      fi
      node bench/browser.mjs --book "$BOOK" --empty "$empty" --page-host "$(realpath "$BUILD_DIR")/varqesh-page-host" \
        --work "$WORK/run" --rounds $(( ROUNDS / 2 ))
    else
      echo "[Bench] browser: node and chromium are needed; skipped"
    fi
  fi
  if [[ $contacts -eq 1 ]]; then
    if command -v node >/dev/null && command -v chromium >/dev/null; then
      node bench/contacts.mjs --page-host "$(realpath "$BUILD_DIR")/varqesh-page-host" --work "$WORK/run" \
        --rounds $(( ROUNDS / 2 ))
    else
      echo "[Bench] contacts: node and chromium are needed; skipped"
    fi
  fi
  if [[ $summaries -eq 1 ]]; then
    BUILD_DIR=$BUILD_DIR ROUNDS=$ROUNDS bash bench/summaries.sh
  fi
} | tee "$WORK/last-run.txt"
rm -rf "$WORK/run"
