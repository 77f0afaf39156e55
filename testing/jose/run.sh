#!/usr/bin/env bash
# Runs the token cross-check against jose (installing it first when missing).
# Usage: run.sh <path to jwt_cross>
set -euo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
if [[ ! -d node_modules/jose ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
JWT_CROSS_BIN=$bin node --test cross_check.test.mjs
