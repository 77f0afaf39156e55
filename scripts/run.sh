#!/usr/bin/env bash
# Builds the tree and starts the app. The desktop shell is not built yet, so this builds only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "the desktop shell is not built yet"
