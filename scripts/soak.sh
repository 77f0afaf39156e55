#!/usr/bin/env bash
# The hour-long soak of the real window (desktop/shell/e2e/soak.mjs): the app against the stand-in
# cloud and device, detections arriving and pages changing, measured each minute. Not part of CI
# (it takes an hour); run it by hand after a build with the desktop shell.
# Usage: scripts/soak.sh [minutes]    (default 60; figures in build/soak/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TOLVANE_DESKTOP_BIN:-$root/build/tolvane-desktop}
if [[ ! -x $bin ]]; then
  echo "no desktop app at $bin: build it first (scripts/build.sh build)" >&2
  exit 2
fi
cd "$root/desktop/shell/e2e"
if [[ ! -d node_modules ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
TOLVANE_DESKTOP_BIN=$bin SOAK_MINUTES=${1:-60} SOAK_OUT=${SOAK_OUT:-$root/build/soak} node soak.mjs
