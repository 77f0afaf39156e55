#!/usr/bin/env bash
# Build step: builds the web UI into the given directory (installs its npm packages first when
# they are missing). Usage: build_web.sh <web-dir> <out-dir>
set -euo pipefail
web=$1
out=$2
cd "$web"
if [[ ! -d node_modules ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
npm run --silent build -- --logLevel warn --outDir "$out" --emptyOutDir
touch "$out/.stamp"
