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

# The compile cache (scripts/build.sh sets it up); its hit rate is shown at the end.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tolvane-ccache}
ccache --zero-stats >/dev/null 2>&1 || true
jobs=${JOBS:-$(nproc)}

# The sanitizer tree: the libraries' test programs and the query files under AddressSanitizer +
# UndefinedBehaviorSanitizer (the crash test runs in the release tree). It shares nothing with the
# release tree, so it builds in the background from the start, at a lower priority: the UI builds,
# the release tests, the window tests and the fuzz runs below leave cores idle, and it fills them.
# Line tables are enough for the sanitizers' stack traces and keep the tree small; -O1 is the
# optimisation the sanitizers are made for.
mkdir -p build-asan
step "sanitizer tree: building in the background"
setsid nice -n 10 bash -c 'bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DTOLVANE_SANITIZE=ON -DTOLVANE_DESKTOP=OFF -DTOLVANE_CRASH_TEST=OFF && echo "== $(date -u +%T) sanitizer tree built"' \
  >build-asan/build.log 2>&1 &
asan_build=$!
# A failed step ends the run: the background build goes with it.
trap 'kill -- -$asan_build 2>/dev/null || true' EXIT

# The UI is built first: the app embeds the built files.
if [[ -f web/package.json ]]; then
  step "web UI: build"
  (cd web && npm ci --no-audit --no-fund && npm run build)
fi

# The release tree: the app, the headless driver, the benchmarks, the query files and the crash
# test. The libraries' test programs are built once, in the sanitizer tree below, where they check
# memory use as well; building them twice was half of the compile time. Without debug information:
# the tree stays small beside the sanitizer tree.
step "release tree: build"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DTOLVANE_UNIT_TESTS=OFF

# The fuzz targets' tree (clang, coverage + AddressSanitizer + UndefinedBehaviorSanitizer on every
# engine source, scripts/fuzz.sh) builds in the background too, from here on, as the sanitizer tree
# does: the release tests and the UI's and window tests below leave cores idle.
mkdir -p build-fuzz
FUZZ_BUILD_ONLY=1 setsid nice -n 10 bash scripts/fuzz.sh >build-fuzz/build.log 2>&1 &
fuzz_build=$!
trap 'kill -- -$asan_build 2>/dev/null || true; kill -- -$fuzz_build 2>/dev/null || true' EXIT

step "release tree: tests"
ctest --test-dir build --output-on-failure -j "$jobs"

# The UI's tests after the release build: some run the UI over the real commands through its
# headless driver.
if [[ -f web/package.json ]]; then
  step "web UI: tests"
  (cd web && TOLVANE_INVOKE_BIN="$root/build/desktop/tolvane-invoke" npm test)
fi

# The real window under Xvfb, driven over the DevTools protocol.
step "window tests"
(cd desktop/shell/e2e && npm ci --no-audit --no-fund &&
  TOLVANE_DESKTOP_BIN="$root/build/tolvane-desktop" TOLVANE_SCREENSHOT_DIR="$root/build" npm test)

# Each fuzz target under libFuzzer for a bounded time.
step "fuzz runs"
if ! wait $fuzz_build; then
  tail -n 80 build-fuzz/build.log
  echo "the fuzz targets failed to build (log: build-fuzz/build.log)" >&2
  exit 1
fi
if ! FUZZ_BUILD=build-fuzz bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}" >build-fuzz/fuzz.log 2>&1; then
  tail -n 60 build-fuzz/fuzz.log
  echo "the fuzz runs failed (log: build-fuzz/fuzz.log)" >&2
  exit 1
fi
tail -n 1 build-fuzz/fuzz.log

step "sanitizer tree: waiting for the build"
if ! wait $asan_build; then
  tail -n 80 build-asan/build.log
  echo "the sanitizer tree failed to build (log: build-asan/build.log)" >&2
  exit 1
fi
grep "^== " build-asan/build.log || true
step "sanitizer tree: tests"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
ccache --show-stats 2>/dev/null | grep -iE "hit|miss" || true
step "done"
echo "all tests passed"
