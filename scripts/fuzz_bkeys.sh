#!/usr/bin/env bash
# Builds the libFuzzer target of the index-tree key-set readers (TrieKeys and FSTKeys segments,
# transducer maps, Snappy frame streams) and runs it for a bounded time.
# Usage: scripts/fuzz_bkeys.sh [seconds]   (default 60)
# FUZZ_GCC_BUILD=<dir> reuses the engine libraries of an existing GCC build tree instead of making one.
#
# Needs clang-16 and libclang-rt-16-dev. The key-set sources are compiled by clang with coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer (flags as in scripts/fuzz.sh); what they use from
# the base and model layers comes from an ordinary GCC build. The execution library, where the
# GCC-built copies of these sources live, is not linked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out=$root/build-fuzz-bkeys
cxx=${FUZZ_CXX:-clang++-16}
command -v "$cxx" >/dev/null || { echo "fuzz_bkeys.sh: $cxx not found (apt-get install clang-16 libclang-rt-16-dev)" >&2; exit 1; }

gcc_build=${FUZZ_GCC_BUILD:-$out/gcc}
[[ $gcc_build = /* ]] || gcc_build=$root/$gcc_build
if [[ -z ${FUZZ_GCC_BUILD:-} ]]; then
  bash "$root/scripts/build.sh" "$gcc_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF \
    -DTOLVANE_DESKTOP=OFF >/dev/null
fi
[[ -f $gcc_build/engine/libengine_base.a ]] || { echo "fuzz_bkeys.sh: no engine library in $gcc_build" >&2; exit 1; }

launcher=
command -v ccache >/dev/null && launcher=ccache
flags="-std=gnu++2b -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined -O1 -g
       -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root"

mkdir -p "$out/clang" "$out/corpus"
rm -f "$out"/clang/*.o
cd "$root"
for src in snappy_frame trie_keys fst_map fst_builder fst_keys bkeys_fuzz; do
  $launcher $cxx $flags -c "engine/idx/trees/$src.cpp" -o "$out/clang/$src.o"
done
"$cxx" -fsanitize=fuzzer,address,undefined "$out"/clang/*.o "$gcc_build/engine/libengine_model.a" "$gcc_build/engine/libengine_base.a" \
  -lfmt $(pkg-config --libs snappy re2 icu-uc icu-i18n libargon2) -o "$out/bkeys_fuzz"

# Seeds: a selector byte (0 TrieKeys segment, 1 FSTKeys segment, 2 bare map, 3 Snappy frame
# stream), then the bytes.
seed() { printf '%b' "$2" > "$out/corpus/seed_$1"; }
sid='\xff\x06\x00\x00sNaPpY'
seed trie_empty "\x00\x1a\x00\x00\x00\x00\x00\x00\x00$sid\x01\x0c\x00\x00\x29\x03\x98\x07\x00\x00\x00\x00\x00\x00\x00\x00"
seed map_empty '\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x12\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed map_ab '\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x01\x00\x00\x62\x61\x11\x02\x02\x00\x00\x00\x00\x00\x00\x00\x17\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed frame "\x03$sid\x01\x07\x00\x00\x6e\x57\xf1\x21abc"

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$out/bkeys_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$out/corpus"
