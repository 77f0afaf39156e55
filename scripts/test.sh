#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the release build, the engine
# under AddressSanitizer + UndefinedBehaviorSanitizer, and the web UI's tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Each step prints the time it starts, so a slow run shows where the time went.
step() { echo "== $(date -u +%T) $*"; }

step "packages"
bash scripts/deps.sh
# Includes go down the layers only (ARCHITECTURE.md); checked first, it fails in a second.
python3 scripts/check_layers.py
# Every built-in function is called by some query file.
python3 scripts/check_builtins_reached.py

# The compile cache (scripts/build.sh sets it up); its hit rate is shown at the end.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tolvane-ccache}
ccache --zero-stats >/dev/null 2>&1 || true
jobs=${JOBS:-$(nproc)}

# The token cross-check runs in both trees, which may test at the same time: its npm packages are
# installed once, here, rather than by whichever tree's test gets there first.
[[ ! -f testing/jose/package-lock.json ]] || (cd testing/jose && npm ci --no-audit --no-fund --loglevel=error)

# The sanitizer side, in the background from the start at the lowest priority, as one chain: the
# sanitizer tree, then its tests and the fuzz runs side by side. The tree is built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer on every engine source, and libFuzzer's coverage
# on the code the fuzz targets reach, so one compile of the engine serves the libraries' test
# programs, the query files and the fuzz targets (the crash test runs in the release tree). It shares nothing with the release tree, so
# nothing waits for it until the end: the UI build, the release tests, the UI's and the window tests
# leave cores idle, and it fills them. Line tables are enough for the sanitizers' stack traces and
# keep the tree small; -O1 is the optimisation the sanitizers are made for. Without precompiled
# headers: clang's record the absolute path of the clone they were built in, so a cached one would
# tie a later clone to an earlier one, and one built afresh makes every object miss the cache. The
# fuzz runs are bounded in time, not in work: beside the tests they cost no time where cores are
# spare, but on two cores or fewer they share them with the tests to the end, and run half as long.
# Its own session puts it in a scheduling group of its own where the kernel groups processes by
# session, and a nice value then ranks it only inside that group: the group's own nice is what
# lets the release side go first.
mkdir -p build-asan
step "sanitizer side: building the tree, then its tests and the fuzz runs, in the background"
export JOBS=$jobs
export FUZZ_SECONDS=${FUZZ_SECONDS:-$((jobs > 2 ? 30 : 15))}
setsid nice -n 19 bash -c '
  set -euo pipefail
  [[ ! -w /proc/self/autogroup ]] || echo 19 >/proc/self/autogroup 2>/dev/null || true
  echo "== $(date -u +%T) sanitizer tree: build"
  bash scripts/build.sh build-asan -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DTOLVANE_SANITIZE=ON -DTOLVANE_FUZZ=ON \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DTOLVANE_DESKTOP=OFF -DTOLVANE_CRASH_TEST=OFF -DTOLVANE_BENCH=OFF \
    >build-asan/build.log 2>&1 ||
    { tail -n 80 build-asan/build.log; echo "the sanitizer tree failed to build (log: build-asan/build.log)"; exit 1; }
  echo "== $(date -u +%T) sanitizer tree: tests and fuzz runs"
  FUZZ_BUILD=build-asan bash scripts/fuzz.sh "$FUZZ_SECONDS" >build-asan/fuzz.log 2>&1 &
  fuzz=$!
  tests=0
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" || tests=$?
  fuzzed=0
  wait $fuzz || fuzzed=$?
  if ((fuzzed)); then tail -n 60 build-asan/fuzz.log; echo "the fuzz runs failed (log: build-asan/fuzz.log)"; fi
  tail -n 1 build-asan/fuzz.log
  ((!tests && !fuzzed))
  echo "== $(date -u +%T) sanitizer side done"' >build-asan/side.log 2>&1 &
sanitizer_side=$!
# A failed step ends the run: the background chain goes with it.
trap 'kill -- -$sanitizer_side 2>/dev/null || true' EXIT

# The UI is built first: the app embeds the built files.
if [[ -f web/package.json ]]; then
  step "web UI: build"
  (cd web && npm ci --no-audit --no-fund && npm run build)
fi

# The release tree: the app, the headless driver, the benchmarks, the query files, the crash test
# and the libraries' test programs, so every test runs against the code that ships, built by the
# compiler that ships it, as well as in the sanitizer tree, where they check memory use too (the
# test programs' own files compile at -O0 in both). Without debug information: the tree stays
# small beside the sanitizer tree. Its programs' unwind tables are checked before anything runs:
# an entry the unwinder cannot use ends the process where an exception passes.
step "release tree: build"
bash scripts/build_release.sh
python3 scripts/check_unwind_tables.py build
# The README's second command (run.sh) builds the app's targets in this same tree with the same
# settings: just built, the tree leaves it nothing to compile (a configure, in seconds).
EXPECT_BUILT=1 bash scripts/build_release.sh tolvane-desktop

step "release tree: tests"
ctest --test-dir build --output-on-failure -j "$jobs"

# The UI's tests after the release build: some run the UI over the real commands through its
# headless driver. `npm test` builds the UI again between its two parts; it was built above.
if [[ -f web/package.json ]]; then
  step "web UI: tests"
  (cd web && TOLVANE_INVOKE_BIN="$root/build/desktop/tolvane-invoke" npx vitest run --project unit &&
    TOLVANE_INVOKE_BIN="$root/build/desktop/tolvane-invoke" npx vitest run --project e2e)
fi

# The real window under Xvfb, driven over the DevTools protocol.
step "window tests"
(cd desktop/shell/e2e && npm ci --no-audit --no-fund &&
  TOLVANE_DESKTOP_BIN="$root/build/tolvane-desktop" TOLVANE_SCREENSHOT_DIR="$root/build" npm test)

step "sanitizer side: waiting"
side=0
wait $sanitizer_side || side=$?
cat build-asan/side.log
((!side)) || exit 1
ccache --show-stats 2>/dev/null | grep -iE "hit|miss" || true
step "done"
echo "all tests passed"
