#!/usr/bin/env bash
# Builds the libFuzzer target of the query parser and runs it for a bounded time, then the target
# of the index-tree key-set readers (scripts/fuzz_bkeys.sh) on the same GCC build.
# Usage: scripts/fuzz.sh [seconds]   (default 60; FUZZ_BKEYS_SECONDS for the key sets, default 30)
# FUZZ_GCC_BUILD=<dir> reuses the engine library of an existing GCC build tree instead of making one.
#
# Needs the Debian packages clang-16 and libclang-rt-16-dev. The parser's sources are compiled by
# clang with coverage, AddressSanitizer and UndefinedBehaviorSanitizer; the rest of the engine comes
# from an ordinary GCC build of the library (bugs there are still caught as crashes, just not
# steered by coverage). A parser source that clang cannot compile (the value model uses GCC
# leniencies) is compiled by GCC here, without coverage, and named in the output; the GCC build's
# parser library is not linked (its unity batches would bring second copies of the parser).
# Clang releases before 19 do not announce the concepts level that libstdc++ 12 asks for before it
# offers std::expected, though clang 16 implements what that header uses; the build states it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
out=$root/build-fuzz
cxx=${FUZZ_CXX:-clang++-16}
command -v "$cxx" >/dev/null || { echo "fuzz.sh: $cxx not found (apt-get install clang-16 libclang-rt-16-dev)" >&2; exit 1; }

# The GCC-built engine library.
gcc_build=${FUZZ_GCC_BUILD:-$out/gcc}
[[ $gcc_build = /* ]] || gcc_build=$root/$gcc_build
if [[ -z ${FUZZ_GCC_BUILD:-} ]]; then
  bash "$root/scripts/build.sh" "$gcc_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF >/dev/null
fi
[[ -f $gcc_build/engine/libengine_base.a ]] || { echo "fuzz.sh: no engine library in $gcc_build" >&2; exit 1; }

launcher=
command -v ccache >/dev/null && launcher=ccache
flags="-std=gnu++2b -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -O1 -g
       -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root"

mkdir -p "$out/clang" "$out/corpus"
rm -f "$out"/clang/*.o
cd "$root"
export out cxx flags launcher root
find engine/syn -name '*.cpp' ! -name '*_test.cpp' ! -name '*_bench.cpp' ! -name '*_fuzz.cpp' | sort |
  xargs -P "$jobs" -I{} sh -c '
    o="$out/clang/$(basename {} .cpp).o"
    $launcher $cxx $flags -c {} -o "$o" 2>/dev/null ||
      { $launcher g++ -std=gnu++23 -O1 -g -I"$root" -c {} -o "$o" && echo "fuzz.sh: {} compiled by GCC (clang cannot compile it)"; }'
g++ -std=gnu++23 -O1 -g -I"$root" -c engine/syn/frame/parse_fuzz.cpp -o "$out/parse_fuzz.o"
"$cxx" -fsanitize=fuzzer,address,undefined "$out"/clang/*.o "$out/parse_fuzz.o" "$gcc_build/engine/libengine_execution.a" "$gcc_build/engine/libengine_store.a" "$gcc_build/engine/libengine_keys.a" "$gcc_build/engine/libengine_model.a" "$gcc_build/engine/libengine_base.a" \
  -lfmt $(pkg-config --libs re2 icu-uc icu-i18n libargon2 libcrypto) -lstemmer -o "$out/parse_fuzz"  # the engine's link dependencies

# A few seeds; the fuzzer keeps what it finds in the corpus folder between runs.
seed() { printf '%b' "$2" > "$out/corpus/seed_$1"; }
seed select 'SELECT * FROM person WHERE age > 18;'
seed block '{ LET $a = 1; RETURN $a; };'
seed comments '/* a */ -- b\n# c\n// d\nSELECT 1;;;'
seed password "DEFINE USER a ON ROOT PASSWORD 'secret' ROLES OWNER"
seed nested '((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))'
seed lines 'a\rb\r\nc\x0bd\xc2\x85e\xe2\x80\xa8f'
seed kind 'set<array<option<int | string>, 3>> | record(a, b) | geometry<point | line>'
seed geometry '{ type: "GeometryCollection", geometries: [(1, 2), { type: "Polygon", coordinates: [[[0, 0], [1e3, nan]]] }] }'
seed script 'return { a: "}" /* } */ }; }'
seed object '{ a: [1, { "b": 2, }], c: person:{ x: 1 }, }'

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$out/parse_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$out/corpus"

FUZZ_GCC_BUILD=$gcc_build bash "$root/scripts/fuzz_bkeys.sh" "${FUZZ_BKEYS_SECONDS:-30}"
