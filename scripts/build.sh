#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh <build-dir> [extra cmake args...]
# TARGETS (space-separated) builds only those targets and what they need; with EXPECT_BUILT=1 the
# build fails where it compiled or linked anything (the tree was not built as asked).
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
# The compilers' memory in huge pages, where the system gives them on request: clang takes its
# memory from malloc, and a batch of the sanitizer tree compiled in about an eighth less time with
# them (the same object, four pairs side by side); GCC's own heap does not come from malloc and is
# unchanged. A tunable set already wins.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}
# GCC may keep more of its heap between collections where every job has 6 GiB to itself
# (CMakeLists.txt says what it saves); a setting given on the command line wins.
mem_kb=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
roomy=OFF
((mem_kb / jobs < 6 * 1024 * 1024)) || roomy=ON
# A tree configured already keeps its choice: another JOBS (run.sh after test.sh, say) would change
# every compile's flags, and so build the whole tree again.
roomy_arg=("-DTOLVANE_ROOMY_COMPILES=$roomy")
! grep -q '^TOLVANE_ROOMY_COMPILES:' "$dir/CMakeCache.txt" 2>/dev/null || roomy_arg=()
cmake -S "$root" -B "$dir" -G Ninja "${roomy_arg[@]}" "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
if [[ ${EXPECT_BUILT:-} == 1 ]]; then
  # (ninja's dry run cannot tell: it takes the check of the globbed folders for a new configure)
  log=$(cmake --build "$dir" -j "$jobs" "${targets[@]}")
  if grep -qE "Building|Linking" <<<"$log"; then
    echo "$log" | tail -n 20
    echo "the tree $dir was not built as asked: the build above compiled again"
    exit 1
  fi
  exit 0
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
