#include "engine/sql/value_ops/compare_path.h"

#include <gtest/gtest.h>

#include <compare>
#include <random>
#include <string>
#include <vector>

#include "testing/path_fixture.h"
#include "testing/random_index_values.h"
#include "testing/random_stored_values.h"

namespace tolvane::sql {
namespace engine_sql_value_ops_compare_path_test {

using test::path;
using test::val;

std::string shown(std::partial_ordering o) {
  if (o == std::partial_ordering::less) return "<";
  if (o == std::partial_ordering::greater) return ">";
  if (o == std::partial_ordering::equivalent) return "=";
  return "?";
}
std::string shown(std::strong_ordering o) { return shown(std::partial_ordering(o)); }

struct TextCase {
  const char* a;
  const char* b;
  const char* lexical;
  const char* natural;
  const char* natural_lexical;
};

TEST(TextOrders, Table) {
  const TextCase cases[] = {
      {"a", "a", "=", "=", "="},
      {"B", "a", ">", "<", ">"},       // folded 'b' after 'a'; raw 'B' (0x42) before 'a'
      {"a", "B", "<", ">", "<"},
      {"é", "e", ">", ">", ">"},       // equal folded forms: the bytes decide
      {"é", "f", "<", ">", "<"},       // 'é' folds to 'e'
      {"Éa", "eb", "<", ">", "<"},
      {"file9", "file10", ">", "<", "<"},
      {"file10", "file9", "<", ">", ">"},
      {"a01", "a1", "<", ">", ">"},    // the longer digit run is greater
      {"a2b", "a2c", "<", "<", "<"},
      {"a", "ab", "<", "<", "<"},      // a text that ends first goes first
      {"", "a", "<", "<", "<"},
      {"a-b", "ab", "<", "<", "<"},    // no letter or digit goes before one
      {"a_", "a1", "<", ">", "<"},    // the class rule, not the code point
      {"x99999999999999999999999", "x99999999999999999999998", ">", ">", ">"},  // no overflow
      {"A", "a", "<", "<", "<"},       // equal folded: byte order
      {"ß", "st", "<", ">", "<"},      // transliterated to "ss"
      {"дом", "e", "<", ">", "<"},     // other scripts too: "dom"
      {"Ø", "p", "<", ">", "<"},
      {"\xFF", "a", "<", ">", "<"},   // a malformed byte counts as U+FFFD, no letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(shown(text_lexical_cmp(c.a, c.b)), c.lexical);
    EXPECT_EQ(shown(text_natural_cmp(c.a, c.b)), c.natural);
    EXPECT_EQ(shown(text_natural_lexical_cmp(c.a, c.b)), c.natural_lexical);
  }
}

struct PathCase {
  const char* a;
  const char* b;
  const char* path;
  bool collate;
  bool numeric;
  const char* expected;
};

TEST(ValueCompareAtPath, Table) {
  const PathCase cases[] = {
      // Objects by field: the side without the field goes first.
      {"{n: 1}", "{n: 2}", "n", false, false, "<"},
      {"{n: 1}", "{m: 2}", "n", false, false, ">"},
      {"{m: 1}", "{n: 2}", "n", false, false, "<"},
      {"{m: 1}", "{m: 2}", "n", false, false, "="},
      {"{a: {b: 'x'}}", "{a: {b: 'y'}}", "a.b", false, false, "<"},
      {"{a: 1}", "{a: 1}", "a[0]", false, false, "="},   // the walk stops at a non-container
      {"{a: 1}", "{a: 2}", "a", false, false, "<"},
      // Objects meeting any other step are unordered.
      {"{a: 1}", "{a: 2}", "[0]", false, false, "?"},
      // Texts under the flags.
      {"{n: 'B'}", "{n: 'a'}", "n", false, false, "<"},
      {"{n: 'B'}", "{n: 'a'}", "n", true, false, ">"},
      {"{n: 'file10'}", "{n: 'file9'}", "n", false, true, ">"},
      {"{n: 'file10'}", "{n: 'file9'}", "n", false, false, "<"},
      {"{n: 'File10'}", "{n: 'file9'}", "n", true, true, ">"},
      // A text against a number: the value ordering, whatever the flags.
      {"{n: 'a'}", "{n: 1}", "n", true, true, ">"},
      // Arrays.
      {"[1, 5]", "[1, 6]", "[*]", false, false, "<"},
      {"[1, 5]", "[1, 5, 0]", "[*]", false, false, "<"},
      {"[1, 5]", "[1, 5]", "[*]", false, false, "="},
      {"[{x: 2}, {x: 1}]", "[{x: 2}, {x: 3}]", "[*].x", false, false, "<"},
      {"[3, 1]", "[2, 9]", "[0]", false, false, ">"},
      {"[3, 1]", "[2, 9]", "[$]", false, false, "<"},
      {"[3]", "[]", "[0]", false, false, ">"},
      {"[]", "[3]", "[$]", false, false, "<"},
      {"[]", "[]", "[0]", false, false, "="},
      {"[1, 2]", "[1]", "[1]", false, false, ">"},
      {"[1]", "[1, 2]", "[1]", false, false, "<"},
      {"[1]", "[1]", "[5]", false, false, "="},
      {"[1]", "[1]", "[-1]", false, false, "="},          // a negative index selects nothing
      // Another step applies to each pair of elements, itself included.
      {"[{x: 1}, {x: 5}]", "[{x: 1}, {x: 4}]", "x", false, false, ">"},
      {"[[{x: 1}], [{x: 2}]]", "[[{x: 1}], [{x: 3}]]", "x", false, false, "<"},
      // Neither object nor array: compared whole.
      {"5", "6", "a.b", false, false, "<"},
      {"{a: 1}", "[1]", "a", false, false, ">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " at " + c.path);
    const Idiom p = path(c.path);
    EXPECT_EQ(shown(value_compare_at_path(val(c.a), val(c.b), p.parts, c.collate, c.numeric)), c.expected);
  }
  EXPECT_EQ(shown(value_compare_at_path(val("{a: 1}"), val("{a: 2}"), {}, false, false)), "<");
}

// Arrays nested far deeper than any call stack could follow are compared all the same.
TEST(ValueCompareAtPath, DeepNestingIsWalkedWithoutRecursion) {
  auto nest = [](std::int64_t leaf) {
    Value v(Number{leaf});
    for (int i = 0; i < 20000; ++i) {
      // Moved in, not listed: a braced list would copy the whole nest each time.
      Array outer;
      outer.values.push_back(std::move(v));
      v = Value(std::move(outer));
    }
    return v;
  };
  const Value a = nest(1);
  const Value b = nest(2);
  const Idiom p = path("x");
  EXPECT_EQ(shown(value_compare_at_path(a, b, p.parts, false, false)), "<");
  EXPECT_EQ(shown(value_compare_at_path(b, a, p.parts, false, false)), ">");
}

// What a sort keeps of a value beside its row orders it as the value itself does, along every
// kind of step, against any other value and against what is kept of it.
TEST(ValueCompareKeyAtPath, OrdersAsTheWholeValue) {
  const char* const paths[] = {"v",      "v.x",   "v[*]",   "v[*].x", "v[0]",    "v[$]", "v[1].x",
                               "v.x.y",  "[*]",   "[0].v",  "x",      "v[*][*]", "v[2]", "v[WHERE x > 1]"};
  const auto text = [](test::StoredRng& rng) {
    static const std::string kPieces[] = {"x", "y", "v", "B", "file9", "file10", "\xC3\xA9"};
    return test::random_pieces(rng, kPieces);
  };
  static constexpr test::StoredValueKinds kKinds{"t", +text, 4};
  for (const std::uint64_t seed : test::index_property_seeds(71, 2)) {
    test::StoredRng rng(seed);
    // Values around the paths' fields: objects holding v or x, lists of them, anything else.
    const auto draw = [&](auto& self, int depth) -> Value {
      switch (depth > 0 ? rng() % 4 : 3) {
        case 0: {
          Object o;
          for (const char* k : {"v", "x", "y"})
            if (rng() % 3 != 0) o.entries.insert_or_assign(k, self(self, depth - 1));
          return Value(std::move(o));
        }
        case 1: {
          Array a;
          for (std::uint64_t n = rng() % 4; n > 0; --n) a.values.push_back(self(self, depth - 1));
          return Value(std::move(a));
        }
        default: return test::random_stored_value(rng, 1, kKinds);
      }
    };
    for (int round = 0; round < 400; ++round) {
      const Value a = draw(draw, 4);
      const Value b = draw(draw, 4);
      const char* const at = paths[rng() % std::size(paths)];
      const Idiom p = path(at);
      const bool collate = rng() % 2 == 0;
      const bool numeric = rng() % 2 == 0;
      const Value ka = value_compare_key_at_path(a, p.parts);
      const Value kb = value_compare_key_at_path(b, p.parts);
      const std::string want = shown(value_compare_at_path(a, b, p.parts, collate, numeric));
      ASSERT_EQ(shown(value_compare_at_path(ka, kb, p.parts, collate, numeric)), want)
          << "seed " << seed << " round " << round << " at " << at;
      ASSERT_EQ(shown(value_compare_at_path(ka, b, p.parts, collate, numeric)), want)
          << "seed " << seed << " round " << round << " at " << at;
    }
  }
  // Only what the path reads is kept.
  EXPECT_EQ(value_compare_key_at_path(val("{v: 1, w: 'long'}"), path("v").parts), val("{v: 1}"));
  EXPECT_EQ(value_compare_key_at_path(val("[{v: 1, w: 2}, {w: 3}]"), path("v").parts), val("[{v: 1}, {}]"));
  EXPECT_EQ(value_compare_key_at_path(val("{v: [1, 2, 3]}"), path("v[1]").parts), val("{v: [NONE, 2]}"));
  EXPECT_EQ(value_compare_key_at_path(val("{v: [1, 2, 3]}"), path("v[$]").parts), val("{v: [3]}"));
  EXPECT_EQ(value_compare_key_at_path(val("'text'"), path("v").parts), val("'text'"));
}

}  // namespace engine_sql_value_ops_compare_path_test
}  // namespace tolvane::sql
