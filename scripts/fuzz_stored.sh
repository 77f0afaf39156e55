#!/usr/bin/env bash
# Builds the libFuzzer target of the stored-form readers and runs it for a bounded time.
# Usage: scripts/fuzz_stored.sh [seconds]   (default 60)
#
# Needs clang-16 and libclang-rt-16-dev. The codec's sources (engine/sql/stored and the index's
# engine/idx/trees/vector_codec.cpp) are compiled by clang with coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer; the rest of the engine comes from an ordinary GCC build of the library.
# A codec source that clang cannot compile is taken from the GCC build and named in the output. The
# clang flags are those of scripts/fuzz.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
out=$root/build-fuzz-stored
cxx=${FUZZ_CXX:-clang++-16}
command -v "$cxx" >/dev/null || { echo "fuzz_stored.sh: $cxx not found (apt-get install clang-16 libclang-rt-16-dev)" >&2; exit 1; }

bash "$root/scripts/build.sh" "$out/gcc" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF -DTOLVANE_UNITY=OFF \
  -DTOLVANE_DESKTOP=OFF >/dev/null

launcher=
command -v ccache >/dev/null && launcher=ccache
flags="-std=gnu++2b -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -O1 -g
       -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root"

mkdir -p "$out/clang" "$out/corpus"
rm -f "$out"/clang/*.o
cd "$root"
export out cxx flags launcher
find engine/sql/stored engine/idx/trees/vector_codec.cpp -name '*.cpp' ! -name '*_test.cpp' ! -name '*_bench.cpp' ! -name '*_fuzz.cpp' | sort |
  xargs -P "$jobs" -I{} sh -c '
    o="$out/clang/$(basename {} .cpp).o"
    $launcher $cxx $flags -c {} -o "$o" 2>/dev/null || { rm -f "$o"; echo "fuzz_stored.sh: {} from the GCC build (clang cannot compile it)"; }'
g++ -std=gnu++23 -O1 -g -I"$root" -c engine/sql/stored/stored_fuzz.cpp -o "$out/stored_fuzz.o"
"$cxx" -fsanitize=fuzzer,address,undefined "$out"/clang/*.o "$out/stored_fuzz.o" "$out/gcc/engine/libengine_execution.a" "$out/gcc/engine/libengine_language.a" "$out/gcc/engine/libengine_store.a" "$out/gcc/engine/libengine_keys.a" "$out/gcc/engine/libengine_model.a" "$out/gcc/engine/libengine_base.a" \
  -lfmt $(pkg-config --libs re2) $(pkg-config --libs rocksdb) -o "$out/stored_fuzz"

# Seeds: a selector byte (0 value, 1 statement, 2 definition, 3 record id, 4 kind, 5 index node),
# then stored bytes.
seed() { printf '%b' "$2" > "$out/corpus/seed_$1"; }
seed int '\x00\x01\x03\x01\x00\x0a'
seed object '\x00\x01\x09\x01\x01\x01a\x01\x02\x01'
seed thing '\x03\x01\x06person\x01\x00\x02'
seed select '\x01\x01\x14\x02\x01\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed kind '\x04\x01\x13\x01\x0c\x01\x03'
seed vector '\x05\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x40'

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$out/stored_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$out/corpus"
