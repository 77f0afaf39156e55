/*
 * Checks the merge sort on plain integers and pairs, then the value sort built on it. Stability
 * shows only where equal elements can be told apart, so inputs pair a key with its index or mix
 * number kinds.
 */
#include "engine/sql/value/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ast/function.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {
namespace engine_sql_value_sort_test {

Value I(std::int64_t i) { return Value(Number(i)); }
Value F(double d) { return Value(Number(d)); }
Value D(std::string_view text) { return Value(Number(Decimal::parse(text).value())); }
Value fn(std::string name) { return Value(Function(Function::Normal{std::move(name), {}})); }

TEST(StableSort, MatchesTheStandardStableSortOnATotalOrder) {
  std::mt19937 rng(7);
  // The sizes sit around the insertion run of 16: 16 needs no merge, 17 merges a run of one, and
  // 4097 leaves a lone last element that waits for the widest merge.
  for (std::size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 33u, 100u, 1000u, 4097u}) {
    std::vector<std::pair<int, std::size_t>> items;
    for (std::size_t i = 0; i < n; ++i) items.emplace_back(static_cast<int>(rng() % 10), i);
    auto expected = items;
    // The index is left out of the comparison, so a swap of equal keys shows in the result.
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(expected.begin(), expected.end(), by_key);
    stable_sort_by(items, by_key);
    EXPECT_EQ(items, expected) << n;
  }
}

TEST(StableSort, AnyComparatorKeepsEveryElementOnce) {
  std::mt19937 rng(11);
  std::vector<int> items(2000);
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
  // A comparator that answers at random: the result is some order, never a lost, duplicated or
  // out-of-range element.
  stable_sort_by(items, [&](int, int) { return (rng() & 1) != 0; });
  // Values equal their start index, so a lost or doubled one breaks the count from 0 to 1999.
  std::vector<int> sorted = items;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], static_cast<int>(i));
}

TEST(StableSort, ThreeWayComparatorsSortOnLessOnly) {
  std::vector<int> items{5, 3, 9, 1, 3};
  stable_sort_cmp(items, [](int a, int b) { return a <=> b; });
  EXPECT_EQ(items, (std::vector<int>{1, 3, 3, 5, 9}));
}

TEST(SortValues, UnorderedNeighboursKeepTheirOrder) {
  // 3 moves before f, g stays behind f, and 1 moves left past all three, so the functions keep
  // their input order.
  std::vector<Value> values{fn("f"), I(3), fn("g"), I(1)};
  sort_values(values);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_TRUE(value_eq(values[0], I(1)));
  EXPECT_TRUE(value_eq(values[1], I(3)));
  EXPECT_TRUE(value_eq(values[2], fn("f")));
  EXPECT_TRUE(value_eq(values[3], fn("g")));
}

TEST(SortValues, NumbersAcrossKindsStable) {
  std::vector<Value> values{I(2), F(1.5), D("1"), I(1), Value(Strand{"a"}), Value()};
  sort_values(values);
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[0].index(), 0u);  // None first
  EXPECT_EQ(std::get<Number>(values[1]).index(), 2u);  // Decimal 1 came first in the input
  EXPECT_EQ(std::get<Number>(values[2]).index(), 0u);
  EXPECT_TRUE(value_eq(values[3], F(1.5)));
  EXPECT_TRUE(value_eq(values[4], I(2)));
  EXPECT_EQ(values[5].index(), 4u);

  // This sorts the ascending result, not the first input: Decimal 1 still stands before integer 1
  // and must stay there, where a plain reversal would swap them.
  sort_values(values, false);
  EXPECT_EQ(values[0].index(), 4u);
  EXPECT_TRUE(value_eq(values[1], I(2)));
  EXPECT_EQ(std::get<Number>(values[3]).index(), 2u);  // equal ones keep their order descending too
  EXPECT_EQ(values[5].index(), 0u);
}

}  // namespace engine_sql_value_sort_test
}  // namespace tolvane::sql
