// Document-id sets against a plain ordered set: every operation answers as the plain set does, and
// the stored bytes are those the bitmaps of the same ids give, whether the set holds its one id in
// place or in bitmaps; a refused allocation leaves a set as it was.
#include "engine/idx/trees/doc_id_bitmap.h"

#include <gtest/gtest.h>
#include <roaring/roaring.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/rt/memory_account.h"
#include "testing/random_index_values.h"

namespace tolvane::idx {
namespace engine_idx_trees_doc_id_bitmap_test {

using Bytes = std::vector<std::uint8_t>;
using Ids = std::set<std::uint64_t>;

DocIdBitmap set_of(const Ids& ids) {
  DocIdBitmap set;
  for (const std::uint64_t id : ids) set.insert(id);
  return set;
}

void put_le(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The stored form written straight from the library's bitmaps: one per upper half, each of the
// ids added in ascending order.
Bytes roaring_form(const Ids& ids) {
  std::map<std::uint32_t, std::vector<std::uint32_t>> halves;
  for (const std::uint64_t id : ids) {
    halves[static_cast<std::uint32_t>(id >> 32)].push_back(static_cast<std::uint32_t>(id));
  }
  Bytes out;
  put_le(out, halves.size(), 8);
  for (const auto& [high, lows] : halves) {
    put_le(out, high, 4);
    roaring_bitmap_t* bitmap = roaring_bitmap_create();
    for (const std::uint32_t low : lows) roaring_bitmap_add(bitmap, low);
    const std::size_t at = out.size();
    out.resize(at + roaring_bitmap_portable_size_in_bytes(bitmap));
    out.resize(at + roaring_bitmap_portable_serialize(bitmap, reinterpret_cast<char*>(out.data() + at)));
    roaring_bitmap_free(bitmap);
  }
  return out;
}

Bytes encoded(const DocIdBitmap& set) {
  Bytes out;
  set.encode_into(out);
  return out;
}

// Everything the set answers, checked against the plain set.
void expect_holds(const DocIdBitmap& set, const Ids& ids, const std::string& at) {
  SCOPED_TRACE(at);
  EXPECT_EQ(set.len(), ids.size());
  EXPECT_EQ(set.is_empty(), ids.empty());
  EXPECT_EQ(set.ids(), std::vector<std::uint64_t>(ids.begin(), ids.end()));
  std::vector<std::uint64_t> walked;
  set.for_each([&](std::uint64_t id) { walked.push_back(id); });
  EXPECT_EQ(walked, std::vector<std::uint64_t>(ids.begin(), ids.end()));
  EXPECT_EQ(set.min(), ids.empty() ? std::nullopt : std::optional<std::uint64_t>(*ids.begin()));
  EXPECT_EQ(encoded(set), roaring_form(ids));
  EXPECT_EQ(set.to_stored(), roaring_form(ids));
  EXPECT_EQ(set, set_of(ids));
  if (ids.size() <= 1) {
    EXPECT_EQ(set.memory_bytes(), 0u);
  }
}

// Ids over three upper halves, the lowest and the highest among them, a few apart within each
// half and across a 16-bit container's edge.
std::vector<std::uint64_t> id_pool() {
  std::vector<std::uint64_t> out;
  for (const std::uint64_t high : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xFFFFFFFF}}) {
    for (const std::uint64_t low : {0u, 1u, 2u, 7u, 0xFFFFu, 0x10000u, 0x10001u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
      out.push_back(high << 32 | low);
    }
  }
  return out;
}

// Seeded runs of inserts, removals, intersections, copies, moves and stored round trips (both
// readers), sizes kept to 0, 1 and 2 in some runs and let grow to many in others, each step
// checked against the plain set.
TEST(DocIdBitmapProperty, EveryOperationAnswersAsAnOrderedSetAndWritesTheBitmapsBytes) {
  const std::vector<std::uint64_t> pool = id_pool();
  for (const std::uint64_t seed : test::index_property_seeds(0xb17a9001, 8)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    std::mt19937_64 rng(seed);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto any_id = [&] { return pool[below(pool.size())]; };
    // Small runs keep within two ids (inserts only below two); the others grow to most of the pool.
    const bool small = seed % 2 == 0;
    DocIdBitmap set;
    Ids ids;
    // An id of the set half the time (when it holds any), else any of the pool.
    const auto some_id = [&] {
      return below(2) == 0 && !ids.empty() ? *std::next(ids.begin(), below(ids.size())) : any_id();
    };
    for (int step = 0; step < 400; ++step) {
      const std::string at = "step " + std::to_string(step);
      switch (below(6)) {
        case 0:
        case 1: {
          if (small && ids.size() >= 2) break;
          const std::uint64_t id = any_id();
          EXPECT_EQ(set.insert(id), ids.insert(id).second) << at;
          break;
        }
        case 2: {
          const std::uint64_t id = some_id();
          EXPECT_EQ(set.remove(id), ids.erase(id) == 1) << at;
          break;
        }
        case 3: {
          // With a set of 0, 1, 2 or many ids, some of them this set's.
          Ids other;
          const std::size_t size = std::vector<std::size_t>{0, 1, 2, 12}[below(4)];
          for (std::size_t i = 0; i < size; ++i) other.insert(some_id());
          set.intersect(set_of(other));
          Ids kept;
          for (const std::uint64_t id : ids)
            if (other.contains(id)) kept.insert(id);
          ids = kept;
          break;
        }
        case 4: {
          const Bytes stored = encoded(set);
          auto decoded = DocIdBitmap::decode(stored);
          ASSERT_TRUE(decoded.has_value()) << at;
          auto read = DocIdBitmap::from_stored(stored);
          ASSERT_TRUE(read.has_value()) << at;
          EXPECT_EQ(*read, *decoded) << at;
          set = below(2) == 0 ? std::move(*decoded) : std::move(*read);
          break;
        }
        case 5: {
          DocIdBitmap copy = set;
          DocIdBitmap moved = std::move(set);
          EXPECT_TRUE(set.is_empty()) << at;  // NOLINT(bugprone-use-after-move): a moved-from set is empty
          EXPECT_EQ(copy, moved) << at;
          set = below(2) == 0 ? std::move(copy) : std::move(moved);
          break;
        }
      }
      expect_holds(set, ids, at);
      if (::testing::Test::HasFailure()) return;
      for (const std::uint64_t id : {any_id(), any_id()}) EXPECT_EQ(set.contains(id), ids.contains(id)) << at;
    }
  }
}

// A set of one id, written as a bitmap of one array container: count, upper half, cookie,
// container count, key, cardinality less one, offset, the value.
TEST(DocIdBitmap, OneIdIsStoredAsItsBitmap) {
  const std::uint64_t id = std::uint64_t{5} << 32 | 0x00030007;
  const Bytes expected = {
      1, 0, 0, 0, 0, 0, 0, 0,  // one upper half
      5, 0, 0, 0,              // upper half 5
      0x3A, 0x30, 0, 0,        // 12346: no runs
      1, 0, 0, 0,              // one container
      3, 0, 0, 0,              // key 3, cardinality less one 0
      16, 0, 0, 0,             // its offset
      7, 0,                    // the value
  };
  const DocIdBitmap one = set_of({id});
  EXPECT_EQ(encoded(one), expected);
  EXPECT_EQ(DocIdBitmap::decode(expected).value(), one);
  EXPECT_EQ(DocIdBitmap::from_stored(expected).value().ids(), std::vector<std::uint64_t>{id});
  // What follows the set is the caller's to read.
  Bytes followed = expected;
  followed.push_back(0xEE);
  sql::stored::StoredReader in{std::span<const std::uint8_t>(followed)};
  EXPECT_EQ(DocIdBitmap::read_portable(in).value(), one);
  EXPECT_EQ(in.rest().size(), 1u);
  EXPECT_FALSE(DocIdBitmap::decode(followed).has_value());
  // Cut short, it is no set on either road.
  const Bytes cut(expected.begin(), expected.end() - 1);
  EXPECT_FALSE(DocIdBitmap::decode(cut).has_value());
  EXPECT_FALSE(DocIdBitmap::from_stored(cut).has_value());
}

// One id stored as a run container is the same set as the id held in place, and is written back as
// it was read.
TEST(DocIdBitmap, OneIdReadAsARunIsWrittenBackAsARun) {
  Bytes run;
  put_le(run, 1, 8);
  put_le(run, 2, 4);
  put_le(run, 12347, 4);  // runs, one container (its count less one in the upper half)
  run.push_back(1);       // the container is a run
  put_le(run, 0, 2);      // key
  put_le(run, 0, 2);      // cardinality less one
  put_le(run, 1, 2);      // one run
  put_le(run, 9, 2);      // from 9
  put_le(run, 0, 2);      // of length one
  const DocIdBitmap in_place = set_of({std::uint64_t{2} << 32 | 9});
  for (const bool lenient : {false, true}) {
    SCOPED_TRACE(lenient ? "read_portable" : "decode");
    const DocIdBitmap read = lenient ? DocIdBitmap::from_stored(run).value() : DocIdBitmap::decode(run).value();
    EXPECT_EQ(read, in_place);
    EXPECT_EQ(in_place, read);
    EXPECT_EQ(read.ids(), in_place.ids());
    EXPECT_EQ(encoded(read), run);
    EXPECT_EQ(encoded(in_place), roaring_form({std::uint64_t{2} << 32 | 9}));
  }
}

// A first id takes no allocation, and neither does reading a stored set of one id: an M-tree leaf
// holds one document for nearly every vector.
TEST(DocIdBitmap, OneIdTakesNoAllocation) {
  const Bytes stored = set_of({42}).to_stored();
  const rt::MemoryAccount account(std::uint64_t{1} << 40);
  ASSERT_TRUE(account.owns());
  const std::int64_t before = account.held();
  {
    DocIdBitmap set;
    set.insert(42);
    DocIdBitmap decoded = DocIdBitmap::decode(stored).value();
    DocIdBitmap copy = decoded;
    EXPECT_EQ(account.held(), before);
    EXPECT_EQ(set.memory_bytes(), 0u);
    // A second id makes the bitmaps, and what they hold is told.
    set.insert(43);
    EXPECT_GT(account.held(), before);
    EXPECT_GT(set.memory_bytes(), 0u);
    set.remove(42);
    EXPECT_EQ(set.memory_bytes(), 0u);
  }
  EXPECT_EQ(account.held(), before);
}

// The insert that makes bitmaps of one id and a second, refused at any of its allocations, leaves
// the set holding its one id, as it would have stored it; so does one adding an upper half to
// bitmaps held already.
TEST(RefusedAllocation, AnInsertIntoADocIdSetLeavesItAsItWas) {
  struct Case {
    std::string what;
    Ids held;
    std::uint64_t added;
  };
  const std::vector<Case> cases = {
      {"one id, a second in its upper half", {7}, 8},
      {"one id, a second in another upper half", {7}, std::uint64_t{3} << 32 | 7},
      {"bitmaps, another upper half", {7, 8}, std::uint64_t{3} << 32 | 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ids after = c.held;
    after.insert(c.added);
    std::uint64_t n = 1;
    for (;; ++n) {
      DocIdBitmap set = set_of(c.held);
      bool refused = false;
      {
        rt::MemoryAccount probe(std::uint64_t{1} << 40);
        probe.refuse_nth(n);
        const rt::MemoryAccount statement(std::uint64_t{1} << 40);
        try {
          set.insert(c.added);
        } catch (const rt::MemoryLimitPassed&) {
          refused = true;
        }
      }
      if (!refused) {
        expect_holds(set, after, "after " + std::to_string(n - 1) + " refusals");
        break;
      }
      expect_holds(set, c.held, "refused at allocation " + std::to_string(n));
    }
    EXPECT_GT(n, 1u) << "no allocation was refused";
  }
}

}  // namespace engine_idx_trees_doc_id_bitmap_test
}  // namespace tolvane::idx
