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
cmake -S "$root" -B "$dir" -G Ninja "-DTOLVANE_ROOMY_COMPILES=$roomy" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
