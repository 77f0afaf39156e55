#!/usr/bin/env bash
# The release tree build/ with the one set of settings the README's two commands share: test.sh
# builds all of it (the app, the headless driver, the benchmarks, the crash test, the query files
# and the libraries' test programs), run.sh only the app's targets in the same tree as it is, so
# neither rebuilds what the other built. Usage: scripts/build_release.sh [target...]
# EXPECT_BUILT=1 fails where the targets were not built already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
TARGETS="$*" exec bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
