/*
 * The source cannot be seeded, so these tests check properties of the draws, not exact values.
 */
#include "engine/util/random.h"

#include <set>

#include <gtest/gtest.h>

namespace tolvane::util {
namespace engine_util_random_test {

TEST(Random, StringsUseOnlyTheAlphabetAndDiffer) {
  constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto s = random_string(20, kAlphabet);
    ASSERT_EQ(s.size(), 20u);
    for (char c : s) EXPECT_NE(kAlphabet.find(c), std::string_view::npos);
    seen.insert(s);
  }
  // With 36^20 possible strings, a repeat among 50 is practically impossible.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Random, BelowStaysInRange) {
  for (int i = 0; i < 1000; ++i) EXPECT_LT(random_below(7), 7u);
  EXPECT_EQ(random_below(1), 0u);
  // Bounds 0 and 1 return before the modulo, which would otherwise divide by zero here.
  EXPECT_EQ(random_below(0), 0u);
}

}  // namespace engine_util_random_test
}  // namespace tolvane::util
