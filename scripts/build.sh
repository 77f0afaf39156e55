#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh <build-dir> [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
jobs=${JOBS:-$(nproc)}
# The compile cache lives outside the clone, so a new clone on the same machine reuses what an
# earlier one compiled; the base directory makes the cached commands independent of the clone's path.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tolvane-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
