#!/usr/bin/env bash
# Builds the libFuzzer target of the key decoder and runs it for a bounded time.
# Usage: scripts/fuzz_keys.sh [seconds]   (default 60)
#
# Needs clang-16 and libclang-rt-16-dev, as scripts/fuzz.sh does. The key codec's sources are
# compiled by clang with coverage, AddressSanitizer and UndefinedBehaviorSanitizer where clang can
# compile them (the rest come from the GCC build, named in the output); the rest of the engine comes
# from an ordinary GCC build of the library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
out=$root/build-fuzz-keys
cxx=${FUZZ_CXX:-clang++-16}
command -v "$cxx" >/dev/null || { echo "fuzz_keys.sh: $cxx not found (apt-get install clang-16 libclang-rt-16-dev)" >&2; exit 1; }

bash "$root/scripts/build.sh" "$out/gcc" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF -DTOLVANE_UNITY=OFF >/dev/null

launcher=
command -v ccache >/dev/null && launcher=ccache
flags="-std=gnu++2b -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -O1 -g
       -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root"

mkdir -p "$out/clang" "$out/corpus"
rm -f "$out"/clang/*.o
cd "$root"
export out cxx flags launcher
find engine/key/ordered -name '*.cpp' ! -name '*_test.cpp' ! -name '*_fuzz.cpp' | sort |
  xargs -P "$jobs" -I{} sh -c '
    o="$out/clang/$(basename {} .cpp).o"
    $launcher $cxx $flags -c {} -o "$o" 2>/dev/null || { rm -f "$o"; echo "fuzz_keys.sh: {} from the GCC build (clang cannot compile it)"; }'
g++ -std=gnu++23 -O1 -g -I"$root" -c engine/key/ordered/key_decode_fuzz.cpp -o "$out/key_decode_fuzz.o"
"$cxx" -fsanitize=fuzzer,address,undefined "$out"/clang/*.o "$out/key_decode_fuzz.o" "$out/gcc/engine/libengine_execution.a" "$out/gcc/engine/libengine_language.a" "$out/gcc/engine/libengine_store.a" "$out/gcc/engine/libengine_keys.a" "$out/gcc/engine/libengine_model.a" "$out/gcc/engine/libengine_base.a" \
  -lfmt $(pkg-config --libs re2) $(pkg-config --libs rocksdb) -o "$out/key_decode_fuzz"

# A few seeds: a record id with an array id, an object, a subquery header, a datetime.
seed() { printf '%b' "$2" > "$out/corpus/seed_$1"; }
seed thing '\x00\x00\x00\x0cperson\x00\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x01\x01'
seed object '\x00\x00\x00\x09a\x00\x00\x00\x00\x01b\x00\x00\x00\x00\x02\x01\x01'
seed datetime '\x00\x00\x00\x062024-01-02T03:04:05.500Z\x00'
seed kind '\x00\x00\x00\x13\x00\x00\x00\x08\x01\x00\x00\x00\x00\x00\x00\x00\x0a'

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$out/key_decode_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$out/corpus"
