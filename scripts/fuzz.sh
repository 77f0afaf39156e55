#!/usr/bin/env bash
# Runs each libFuzzer target of the engine (engine/**/*_fuzz.cpp) for a bounded time: the query
# parser, the JSON bridge, the key decoder, the stored-form readers and the index-tree key-set readers.
# Usage: scripts/fuzz.sh [seconds per target] [target...]   (default 60, every target)
#
# The targets come from a clang tree configured with -DTOLVANE_SANITIZE=ON -DTOLVANE_FUZZ=ON, where
# every engine source carries AddressSanitizer and UndefinedBehaviorSanitizer, and the code the
# targets reach (the language layer and below, the index trees' codecs) carries coverage, so it
# steers them. FUZZ_BUILD=<dir> names such a tree (scripts/test.sh passes its
# sanitizer tree, which is one); without it build-fuzz is configured and built. FUZZ_BUILD_ONLY=1
# builds the targets and runs none. Needs clang-16 and libclang-rt-16-dev (scripts/deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(parse_fuzz decode_fuzz key_decode_fuzz stored_fuzz bkeys_fuzz)

tree=${FUZZ_BUILD:-$root/build-fuzz}
[[ $tree = /* ]] || tree=$root/$tree
if [[ -z ${FUZZ_BUILD:-} ]]; then
  command -v clang++-16 >/dev/null || { echo "fuzz.sh: clang++-16 not found (apt-get install clang-16 libclang-rt-16-dev)" >&2; exit 1; }
  # The compile cache as scripts/build.sh sets it up. Only the targets and the libraries they link
  # are built, with the sanitizer tree's flags: -O1, line tables, and no precompiled headers (clang
  # stamps one with its headers' times, so every object compiled with a rebuilt one misses the cache).
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tolvane-ccache}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DTOLVANE_SANITIZE=ON -DTOLVANE_FUZZ=ON \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF -DTOLVANE_DESKTOP=OFF >/dev/null
fi
cmake --build "$tree" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
[[ -z ${FUZZ_BUILD_ONLY:-} ]] || exit 0

# A few seeds per target; the fuzzer keeps what it finds in the target's corpus folder between runs.
corpus=$root/build-fuzz-corpus
seed() { mkdir -p "$corpus/$1"; printf '%b' "$3" > "$corpus/$1/seed_$2"; }

seed parse_fuzz select 'SELECT * FROM person WHERE age > 18;'
seed parse_fuzz block '{ LET $a = 1; RETURN $a; };'
seed parse_fuzz comments '/* a */ -- b\n# c\n// d\nSELECT 1;;;'
seed parse_fuzz password "DEFINE USER a ON ROOT PASSWORD 'secret' ROLES OWNER"
seed parse_fuzz nested '((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))'
seed parse_fuzz lines 'a\rb\r\nc\x0bd\xc2\x85e\xe2\x80\xa8f'
seed parse_fuzz kind 'set<array<option<int | string>, 3>> | record(a, b) | geometry<point | line>'
seed parse_fuzz geometry '{ type: "GeometryCollection", geometries: [(1, 2), { type: "Polygon", coordinates: [[[0, 0], [1e3, nan]]] }] }'
seed parse_fuzz script 'return { a: "}" /* } */ }; }'
seed parse_fuzz object '{ a: [1, { "b": 2, }], c: person:{ x: 1 }, }'

seed decode_fuzz object '{"a": [1, 2.5, -3e2, true, null], "b": {"c": "d\\u00e9"}}'
seed decode_fuzz nested '[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]'
seed decode_fuzz text '"line\\nbreak \\ud83d\\ude00"'

# A record id with an array id, an object, a subquery header, a datetime.
seed key_decode_fuzz thing '\x00\x00\x00\x0cperson\x00\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x01\x01'
seed key_decode_fuzz object '\x00\x00\x00\x09a\x00\x00\x00\x00\x01b\x00\x00\x00\x00\x02\x01\x01'
seed key_decode_fuzz datetime '\x00\x00\x00\x062024-01-02T03:04:05.500Z\x00'
seed key_decode_fuzz kind '\x00\x00\x00\x13\x00\x00\x00\x08\x01\x00\x00\x00\x00\x00\x00\x00\x0a'

# A selector byte (0 value, 1 statement, 2 definition, 3 record id, 4 kind, 5 index node), then
# stored bytes.
seed stored_fuzz int '\x00\x01\x03\x01\x00\x0a'
seed stored_fuzz object '\x00\x01\x09\x01\x01\x01a\x01\x02\x01'
seed stored_fuzz thing '\x03\x01\x06person\x01\x00\x02'
seed stored_fuzz select '\x01\x01\x14\x02\x01\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed stored_fuzz kind '\x04\x01\x13\x01\x0c\x01\x03'
seed stored_fuzz vector '\x05\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x40'

# A selector byte (0 TrieKeys segment, 1 FSTKeys segment, 2 bare map, 3 Snappy frame stream), then
# the bytes.
sid='\xff\x06\x00\x00sNaPpY'
seed bkeys_fuzz trie_empty "\x00\x1a\x00\x00\x00\x00\x00\x00\x00$sid\x01\x0c\x00\x00\x29\x03\x98\x07\x00\x00\x00\x00\x00\x00\x00\x00"
seed bkeys_fuzz map_empty '\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x12\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed bkeys_fuzz map_ab '\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x01\x00\x00\x62\x61\x11\x02\x02\x00\x00\x00\x00\x00\x00\x00\x17\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed bkeys_fuzz frame "\x03$sid\x01\x07\x00\x00\x6e\x57\xf1\x21abc"

for t in "${targets[@]}"; do
  bin=$(find "$tree/engine" -maxdepth 1 -type f -name "$t" -perm -u+x)
  [[ -n $bin ]] || { echo "fuzz.sh: no target $t in $tree" >&2; exit 1; }
  mkdir -p "$corpus/$t"
  echo "fuzz.sh: $t for ${seconds}s"
  # The settings every test of the sanitizer tree runs with (TOLVANE_SANITIZER_ENVIRONMENT, cmake/tolvane.cmake).
  ASAN_OPTIONS=detect_leaks=1:malloc_context_size=10 UBSAN_OPTIONS=print_stacktrace=1 \
    "$bin" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "$corpus/$t"
done
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds}s each without a fault"
