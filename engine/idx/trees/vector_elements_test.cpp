// A vector's elements, the short ones in place, against a std::vector: seeded draws of appends,
// reserves, copies, moves and comparisons agree at every count where the elements leave their
// place (0, 1, in place less one, in place, one more, several times it), for each element kind;
// and a growth refused its allocation leaves the elements as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/idx/trees/vector_elements.h"
#include "engine/rt/memory_account.h"
#include "testing/random_index_values.h"

namespace tolvane::idx {
namespace engine_idx_trees_vector_elements_test {

template <class T>
void expect_same(const VectorElements<T>& got, const std::vector<T>& want, const std::string& at) {
  ASSERT_EQ(got.size(), want.size()) << at;
  ASSERT_EQ(got.empty(), want.empty()) << at;
  ASSERT_GE(got.capacity(), got.size()) << at;
  EXPECT_EQ(got.allocated_bytes() > 0, got.capacity() > VectorElements<T>::kInPlace) << at;
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << at << ", element " << i;
  ASSERT_EQ(std::vector<T>(got.begin(), got.end()), want) << at;
}

template <class T>
void agree_at_every_turn(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  constexpr std::size_t kIn = VectorElements<T>::kInPlace;
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, kIn - 1, kIn, kIn + 1, 3 * kIn + 2}) {
    for (int round = 0; round < 10; ++round) {
      const std::string at = "count " + std::to_string(count) + ", round " + std::to_string(round);
      VectorElements<T> got;
      std::vector<T> want;
      if (rng() % 2 == 0) {
        const std::size_t room = static_cast<std::size_t>(rng() % (2 * count + 2));
        got.reserve(room);
        want.reserve(room);
      }
      while (want.size() < count) {
        // Few values, -0.0 among the floats: equal elements meet.
        const T x = std::is_floating_point_v<T> && rng() % 5 == 0 ? T(-0.0) : static_cast<T>(rng() % 4);
        got.push_back(x);
        want.push_back(x);
        expect_same(got, want, at);
      }
      // Built from the std::vector, copied, moved and assigned: every one the same.
      const VectorElements<T> from(want);
      expect_same(from, want, at + ", from a std::vector");
      VectorElements<T> copy(got);
      expect_same(copy, want, at + ", copied");
      EXPECT_TRUE(copy == got) << at;
      VectorElements<T> moved(std::move(copy));
      expect_same(moved, want, at + ", moved");
      EXPECT_TRUE(copy.empty()) << at;
      copy = moved;
      expect_same(copy, want, at + ", copy-assigned");
      VectorElements<T> other{T(1), T(2)};
      other = std::move(moved);
      expect_same(other, want, at + ", move-assigned");
      copy.push_back(T(3));
      want.push_back(T(3));
      expect_same(copy, want, at + ", appended after a copy");
      // Equal as a std::vector is: one element more, one changed, -0.0 for 0.0.
      EXPECT_FALSE(copy == got) << at;
      EXPECT_TRUE(copy == VectorElements<T>(want)) << at;
      if (!want.empty()) {
        std::vector<T> changed = want;
        changed[static_cast<std::size_t>(rng() % changed.size())] += T(1);
        EXPECT_EQ(VectorElements<T>(changed) == copy, changed == want) << at;
      }
    }
  }
}

TEST(VectorElements, SeededDrawsAgreeWithAStdVectorAtEveryCountWhereTheyLeaveTheirPlace) {
  for (const std::uint64_t seed : test::index_property_seeds(187, 1)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    agree_at_every_turn<double>(seed);
    agree_at_every_turn<float>(seed);
    agree_at_every_turn<std::int64_t>(seed);
    agree_at_every_turn<std::int32_t>(seed);
    agree_at_every_turn<std::int16_t>(seed);
  }
  EXPECT_TRUE(VectorElements<double>({0.0}) == VectorElements<double>({-0.0}));
}

// Out of place at the first append past it, or again at a later growth: a refusal of that
// allocation leaves the elements, their count and their room as they were.
TEST(VectorElements, AGrowthRefusedItsAllocationLeavesTheElementsAsTheyWere) {
  constexpr std::size_t kIn = VectorElements<double>::kInPlace;
  for (const std::size_t held : {kIn, 2 * kIn}) {
    SCOPED_TRACE("held " + std::to_string(held));
    VectorElements<double> got;
    std::vector<double> want;
    for (std::size_t i = 0; i < held; ++i) {
      got.push_back(static_cast<double>(i));
      want.push_back(static_cast<double>(i));
    }
    ASSERT_EQ(got.capacity(), held);
    bool refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(1);
      const rt::MemoryAccount statement(std::uint64_t{1} << 40);
      try {
        got.push_back(9.0);
      } catch (const rt::MemoryLimitPassed&) {
        refused = true;
      }
    }
    ASSERT_TRUE(refused);
    expect_same(got, want, "refused");
    EXPECT_EQ(got.capacity(), held);
    got.push_back(9.0);
    want.push_back(9.0);
    expect_same(got, want, "after");
  }
}

}  // namespace engine_idx_trees_vector_elements_test
}  // namespace tolvane::idx
