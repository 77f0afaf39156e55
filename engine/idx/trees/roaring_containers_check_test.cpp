// The content check of stored id sets, through the reader of the full-text sets: damaged containers
// of each kind refused with the same error, every form the library writes (runs too) read back
// as it was written.
#include "engine/idx/trees/roaring_containers_check.h"

#include <gtest/gtest.h>
#include <roaring/roaring.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/doc_id_bitmap.h"

namespace tolvane::idx {
namespace engine_idx_trees_roaring_containers_check_test {

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first and drops what lies above `width` bytes: 12347 (0x303B) in two
// bytes becomes 0x3B, 0x30.
void put_le(Bytes& out, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One container as stored: its key, the cardinality its header states, whether it is a run
// container, and its data bytes.
struct Container {
  std::uint16_t key = 0;
  // The true count, not the stored one less; set_bytes subtracts the one, so this must be at least
  // 1.
  std::uint32_t cardinality = 1;
  bool run = false;
  Bytes data;
};

// Values go out in the order given, neither sorted nor freed of repeats, so a test can break the
// order while the stated cardinality still matches the data. Past 4096 values the check would take
// the container for a bitmap.
Container array_of(std::uint16_t key, std::vector<std::uint16_t> values) {
  Container c{key, static_cast<std::uint32_t>(values.size()), false, {}};
  for (const auto v : values) put_le(c.data, v, 2);
  return c;
}

// A bitmap container holding 0 .. set_bits − 1, its header stating `stated`.
Container bitmap_of(std::uint16_t key, std::uint32_t set_bits, std::uint32_t stated) {
  // `stated` alone decides how the container is read: it must be above 4096, or the check expects
  // an array here.
  Container c{key, stated, false, {}};
  for (std::uint32_t word = 0; word < 1024; ++word) {
    const std::uint32_t from = word * 64;
    // With set_bits 4097, words 0 to 63 are full, word 64 holds one bit and the rest are zero.
    // Full words have a branch of their own because shifting a 64-bit value by 64 is undefined.
    const std::uint64_t bits = set_bits >= from + 64 ? ~std::uint64_t{0}
                               : set_bits > from    ? (std::uint64_t{1} << (set_bits - from)) - 1
                                                    : 0;
    put_le(c.data, bits, 8);
  }
  return c;
}

// Runs of (start, length − 1).
Container runs_of(std::uint16_t key, std::vector<std::pair<std::uint16_t, std::uint16_t>> runs) {
  // The count starts at 0 instead of the default 1, since the loop sums it from the runs; at least
  // one run is needed for a meaningful header.
  Container c{key, 0, true, {}};
  put_le(c.data, runs.size(), 2);
  for (const auto& [start, less_one] : runs) {
    put_le(c.data, start, 2);
    put_le(c.data, less_one, 2);
    // The stored length is one short, so {3, 2} covers 3, 4 and 5 and adds three. Overlapping runs
    // count their shared values twice.
    c.cardinality += less_one + 1u;
  }
  return c;
}

// One bucket of upper part 0 holding the containers, in the form with run flags when any is a run.
Bytes set_bytes(const std::vector<Container>& containers) {
  bool runs = false;
  for (const Container& c : containers) runs = runs || c.run;
  const std::size_t n = containers.size();
  Bytes out;
  // The bucket count in eight bytes and the upper part in four: twelve bytes stand before the
  // cookie, and the tests that call the check directly have to skip them.
  put_le(out, 1, 8);
  put_le(out, 0, 4);
  const std::size_t cookie_at = out.size();
  if (runs) {
    // This form has no separate count field: the upper half of the cookie holds the count less
    // one, so five containers give 4 << 16.
    put_le(out, 12347 | (n - 1) << 16, 4);
    Bytes flags((n + 7) / 8, 0);
    // Container i owns bit i % 8 of byte i / 8; runs at positions 1 and 3 give the flag byte 10.
    for (std::size_t i = 0; i < n; ++i) flags[i / 8] |= containers[i].run ? 1 << (i % 8) : 0;
    out.insert(out.end(), flags.begin(), flags.end());
  } else {
    put_le(out, 12346, 4);
    put_le(out, n, 4);
  }
  for (const Container& c : containers) {
    put_le(out, c.key, 2);
    // Stored one less so that a full container of 65536 values fits two bytes.
    put_le(out, c.cardinality - 1, 2);
  }
  if (!runs || n >= 4) {
    // Offsets count from the cookie, not from the start of `out`, and the first one also passes
    // over the offset header itself. For a single array that is 4 + 4 + 4 bytes of headers plus 4
    // for its offset: 16.
    std::size_t offset = out.size() - cookie_at + 4 * n;
    for (const Container& c : containers) {
      put_le(out, offset, 4);
      offset += c.data.size();
    }
  }
  for (const Container& c : containers) out.insert(out.end(), c.data.begin(), c.data.end());
  return out;
}

TEST(RoaringContainersCheck, DamagedContainersAreRefused) {
  struct Case {
    const char* what;
    std::vector<Container> containers;
  };
  // Each case breaks one rule and keeps the rest intact. The run {0, 9} ends just before 10, so a
  // start at 5 overlaps it; {65530, 9} would end at 65540, past 65536. The last case has four
  // containers, so the check must step over the offset header before it reaches the run {4, 4},
  // whose final value 8 is repeated by {8, 0}.
  const std::vector<Case> cases = {
      {"an array whose values repeat", {array_of(0, {5, 5})}},
      {"an array whose values descend", {array_of(0, {1, 9, 4})}},
      {"a bitmap with fewer set bits than stated", {bitmap_of(0, 4096, 4097)}},
      {"a bitmap with more set bits than stated", {bitmap_of(0, 5000, 4097)}},
      {"keys that descend", {array_of(1, {1}), array_of(0, {1})}},
      {"a key twice", {array_of(3, {1}), array_of(3, {2})}},
      {"runs that overlap", {runs_of(0, {{0, 9}, {5, 0}})}},
      {"runs that descend", {runs_of(0, {{20, 1}, {0, 1}})}},
      {"a run past the container's last value", {runs_of(0, {{65530, 9}})}},
      {"a run container among arrays, with its offsets, overlapping",
       {array_of(0, {1}), array_of(1, {1}), runs_of(2, {{4, 4}, {8, 0}}), array_of(3, {1})}},
  };
  for (const Case& c : cases) {
    const Bytes bytes = set_bytes(c.containers);
    auto read = DocIdBitmap::from_stored(bytes);
    // An assertion rather than an expectation, because the lines below take the error, which
    // exists only when the read failed.
    ASSERT_FALSE(read.has_value()) << c.what;
    EXPECT_TRUE(read.error().is<err::Io>()) << c.what;
    EXPECT_EQ(read.error().to_string(), "I/O error: invalid Roaring bitmap") << c.what;
  }
}

TEST(RoaringContainersCheck, SoundContainersOfEveryKindAreRead) {
  struct Case {
    const char* what;
    std::vector<Container> containers;
    std::uint64_t ids;
    std::uint64_t min;
  };
  // The expected minimum includes the container key as its upper half, hence 2 << 16 for key 2. In
  // the mixed case the ids add up as 1 + 100 + 2 + 1 + 1 = 105.
  const std::vector<Case> cases = {
      {"a full array", {array_of(0, [] {
                          std::vector<std::uint16_t> v;
                          for (std::uint16_t i = 0; i < 4096; ++i) v.push_back(static_cast<std::uint16_t>(i * 3));
                          return v;
                        }())},
       4096, 0},
      {"a bitmap whose bits match", {bitmap_of(2, 4097, 4097)}, 4097, std::uint64_t{2} << 16},
      {"a full bitmap", {bitmap_of(0, 65536, 65536)}, 65536, 0},
      {"runs apart, the last ending at 65 535", {runs_of(0, {{3, 2}, {6, 0}, {65500, 35}})}, 40, 3},
      {"runs among arrays, with the offset header",
       {array_of(0, {1}), runs_of(1, {{0, 99}}), array_of(4, {7, 8}), runs_of(9, {{10, 0}}), array_of(10, {0})},
       105, 1},
      {"runs without the offset header", {runs_of(0, {{0, 0}}), array_of(5, {2})}, 2, 0},
  };
  for (const Case& c : cases) {
    const Bytes bytes = set_bytes(c.containers);
    auto read = DocIdBitmap::from_stored(bytes);
    ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error().to_string();
    EXPECT_EQ(read->len(), c.ids) << c.what;
    EXPECT_EQ(read->min(), c.min) << c.what;
  }
}

// Seeded sets of every density, written by the library with and without run containers, read
// back whole: the check refuses nothing the library writes.
TEST(RoaringContainersCheck, WhatTheLibraryWritesIsRead) {
  // A fixed seed, so a failing round number can be reproduced with the same standard library.
  std::mt19937 draw(7);
  for (int round = 0; round < 60; ++round) {
    roaring_bitmap_t* bitmap = roaring_bitmap_create();
    std::vector<std::uint32_t> ids;
    // Up to 400 000 ids spread over as many as seven containers, keys 0 to 6.
    const std::uint32_t span = std::uniform_int_distribution<std::uint32_t>(10, 400'000)(draw);
    const double density = std::uniform_real_distribution<double>(0.0005, 1.0)(draw);
    std::bernoulli_distribution keep(density);
    for (std::uint32_t id = 0; id < span; ++id) {
      if (keep(draw)) {
        roaring_bitmap_add(bitmap, id);
        ids.push_back(id);
      }
    }
    // Odd rounds let the library turn containers into runs where that is smaller, so both cookie
    // forms are covered.
    if (round % 2 == 1) roaring_bitmap_run_optimize(bitmap);
    Bytes bytes;
    put_le(bytes, 1, 8);
    put_le(bytes, 0, 4);
    const std::size_t at = bytes.size();
    bytes.resize(at + roaring_bitmap_portable_size_in_bytes(bitmap));
    // Shrinks the buffer to the bytes actually written, in case they are fewer than the size
    // announced.
    bytes.resize(at + roaring_bitmap_portable_serialize(bitmap, reinterpret_cast<char*>(bytes.data() + at)));
    roaring_bitmap_free(bitmap);
    EXPECT_TRUE(roaring_containers_consistent(std::span<const std::uint8_t>(bytes).subspan(at))) << round;
    auto read = DocIdBitmap::from_stored(bytes);
    ASSERT_TRUE(read.has_value()) << round << ": " << read.error().to_string();
    // Widened to 64 bits for the comparison; the upper part is 0, so the values stay the same.
    std::vector<std::uint64_t> want(ids.begin(), ids.end());
    EXPECT_EQ(read->ids(), want) << round;
  }
}

// Headers take 24 bytes (cookie, count, two key entries, two offsets) and the array six more. The
// cuts therefore fall before and inside the cookie, inside the key entries, exactly where the
// bitmap's words begin, and one byte before the end.
TEST(RoaringContainersCheck, BytesShorterThanTheHeadersSayAreRefused) {
  Bytes whole = set_bytes({array_of(0, {1, 2, 3}), bitmap_of(1, 5000, 5000)});
  const std::span<const std::uint8_t> bitmap = std::span<const std::uint8_t>(whole).subspan(12);
  EXPECT_TRUE(roaring_containers_consistent(bitmap));
  for (const std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{10}, std::size_t{30}, bitmap.size() - 1}) {
    EXPECT_FALSE(roaring_containers_consistent(bitmap.first(cut))) << cut;
  }
}

}  // namespace engine_idx_trees_roaring_containers_check_test
}  // namespace tolvane::idx
