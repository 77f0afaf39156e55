#include "engine/sql/patch/text_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tolvane::sql::text_patch_detail {
namespace engine_sql_patch_text_diff_test {

using Alphabet = std::vector<std::string>;

std::string drawn(std::mt19937& rng, std::size_t n, const Alphabet& alphabet) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
  return out;
}

bool is_ascii(const std::string& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether the bisection's search over the two texts' characters finds no middle snake, with the
// whole budget: what the no-snake tests must answer however they get there.
bool search_meets_nowhere(const std::string& a, const std::string& b) {
  DiffBudget budget;
  return !middle_snake_of(IndexedCharacters(a), IndexedCharacters(b), budget).has_value();
}

// The tests of whether the search finds no middle snake answer as the search does, for texts of
// every length up to a few hundred characters, either sum of lengths odd or even, drawn from
// alphabets that share no byte, that share bytes but no character (two characters of one lead
// byte) and that share characters; of one or several bytes a character, with bytes that start no
// character (seeded; the seed is printed on failure).
TEST(TextDiffSearch, NoSnakeIsWhatTheSearchFinds) {
  struct Case {
    const char* what;
    Alphabet a;
    Alphabet b;
    bool meets_nowhere;  // what the search must find, whatever the lengths
  };
  const std::vector<Case> cases = {
      {"ASCII, no byte in common", {"x", "y", "z"}, {"p", "q", "%"}, true},
      {"ASCII, lines, no byte in common", {"x", "\n"}, {"q", " "}, true},
      {"characters of several bytes, no byte in common", {"a", "\xC3\xA9", "\xFF"}, {"b", "\xE2\x82\xAC", "\xA8"}, true},
      {"a lead byte in common, no character", {"\xC3\xA9", "x"}, {"\xC3\xA8", "y"}, true},
      {"bytes that start no character, none in common", {"\xA9", "\xFE"}, {"\xA8", "\xC3"}, true},
      {"ASCII, characters in common", {"x", "y"}, {"y", "q"}, false},
      {"characters of several bytes in common", {"\xC3\xA9", "x"}, {"\xC3\xA9", "q"}, false},
  };
  std::mt19937 rng(733);
  for (const Case& c : cases) {
    for (int round = 0; round < 120; ++round) {
      const std::size_t la = round < 40 ? static_cast<std::size_t>(round % 8) : 1 + rng() % 300;
      const std::size_t lb = round < 40 ? static_cast<std::size_t>(round / 8) : 1 + rng() % 300;
      const std::string a = drawn(rng, la, c.a);
      const std::string b = drawn(rng, lb, c.b);
      const bool expected = search_meets_nowhere(a, b);
      if (c.meets_nowhere) {
        ASSERT_TRUE(expected) << c.what << ", round " << round << " (seed 733): the search met";
      }
      DiffBudget budget;
      EXPECT_EQ(search_finds_no_snake_in_characters(a, b, budget), expected) << c.what << ", round " << round;
      if (is_ascii(a) && is_ascii(b)) {
        DiffBudget bytes_budget;
        EXPECT_EQ(search_finds_no_snake(a, b, bytes_budget), expected) << c.what << ", round " << round;
      }
    }
  }
}

// A text replaced by a long one of other characters is told at once: the test spends none of the
// budget a search over them spends to its end, for ASCII texts and for texts whose characters
// share their first byte.
TEST(TextDiffSearch, TextsOfNoCharacterInCommonCostNoSteps) {
  std::string accents;
  std::string graves;
  for (int i = 0; i < 3000; ++i) {
    accents += "\xC3\xA9";
    graves += "\xC3\xA8";
  }
  struct Case {
    std::string a;
    std::string b;
  };
  for (const Case& c : {Case{std::string(6000, 'x'), std::string(6000, 'q')}, Case{accents, graves}}) {
    DiffBudget budget;
    EXPECT_TRUE(search_finds_no_snake_in_characters(c.a, c.b, budget));
    EXPECT_EQ(budget.left(), DiffBudget::kDefaultSteps);
    if (is_ascii(c.a)) {
      DiffBudget bytes_budget;
      EXPECT_TRUE(search_finds_no_snake(c.a, c.b, bytes_budget));
      EXPECT_EQ(bytes_budget.left(), DiffBudget::kDefaultSteps);
    }
    DiffBudget searched;
    EXPECT_FALSE(middle_snake_of(IndexedCharacters(c.a), IndexedCharacters(c.b), searched).has_value());
    EXPECT_LT(searched.left(), DiffBudget::kDefaultSteps / 2) << "the search itself spends its budget";
  }
}

// Texts of more characters than the test gathers are left to the search, which answers them.
TEST(TextDiffSearch, TextsOfManyCharactersAreLeftToTheSearch) {
  // Characters of three bytes from one block, so the two texts share their first bytes.
  const auto block = [](char32_t first, std::size_t count) {
    std::string out;
    for (char32_t c = first; c < first + count; ++c) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
  };
  const std::string a = block(0x4E00, 600);
  const std::string b = block(0x4E00 + 600, 600);
  DiffBudget budget;
  EXPECT_TRUE(search_finds_no_snake_in_characters(a, b, budget));
  EXPECT_LT(budget.left(), DiffBudget::kDefaultSteps) << "the search ran";
  EXPECT_TRUE(search_meets_nowhere(a, b));
}

}  // namespace engine_sql_patch_text_diff_test
}  // namespace tolvane::sql::text_patch_detail
