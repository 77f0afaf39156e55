// The GROUP stage through Iterator::output: the values handed in stand for the records as the
// grouped projection has made them (an aggregate field holds its first argument's value under the
// field's name, count() its 1).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "engine/dbs/iterator.h"
#include "engine/dbs/iterator_group.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace tolvane::dbs {
namespace engine_dbs_iterator_group_test {

using sql::Value;

class GroupTest : public test::IterationTest {
 protected:
  static sql::SelectStatement parse_select(const std::string& text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << (q ? "" : q.error().to_string());
    if (!q) return {};
    return std::get<sql::SelectStatement>(q->value.statements.at(0));
  }
  static Value value(const std::string& text) {
    auto q = syn::parse_query(text);
    EXPECT_TRUE(q.has_value()) << text;
    if (!q) return {};
    return std::get<Value>(q->value.statements.at(0));
  }
  // The grouped answer for the projected values (each a value literal), as text.
  std::string run(const sql::SelectStatement& s, const std::vector<std::string>& projected) {
    Iterator it(pipeline_);
    for (const auto& p : projected) it.push(Iterable::Value{value(p)});
    auto r = it.output(dbs::Frame(ctx_, opt_, *txn_), IterationStatement(s));
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
};

TEST_F(GroupTest, ByOnePathInKeyOrder) {
  const auto s = parse_select("SELECT country, count() AS n, math::sum(age) FROM person GROUP BY country");
  EXPECT_EQ(run(s, {"{ country: 'b', n: 1, 'math::sum': 30 }", "{ country: 'a', n: 1, 'math::sum': 20 }",
                    "{ country: 'b', n: 1, 'math::sum': 5 }"}),
            "[{ country: 'a', \"math::sum\": 20, n: 1 }, { country: 'b', \"math::sum\": 35, n: 2 }]");
}

TEST_F(GroupTest, ByTwoPaths) {
  const auto s = parse_select("SELECT country, city, count() AS n FROM person GROUP BY country, city");
  EXPECT_EQ(run(s, {"{ country: 'b', city: 'y', n: 1 }", "{ country: 'a', city: 'z', n: 1 }",
                    "{ country: 'b', city: 'x', n: 1 }", "{ country: 'b', city: 'y', n: 1 }"}),
            "[{ city: 'z', country: 'a', n: 1 }, { city: 'x', country: 'b', n: 1 }, { city: 'y', country: 'b', n: 2 }]");
}

TEST_F(GroupTest, KeysOrderAcrossKindsAndMissingValues) {
  // NONE (a missing key) sorts first; numbers before texts; 1 and 1.0 are one group, shown with
  // the first member's key.
  const auto s = parse_select("SELECT k, count() AS n FROM t GROUP BY k");
  EXPECT_EQ(run(s, {"{ k: 'x', n: 1 }", "{ k: 1, n: 1 }", "{ n: 1 }", "{ k: 1.0, n: 1 }", "{ k: 0, n: 1 }"}),
            "[{ k: NONE, n: 1 }, { k: 0, n: 1 }, { k: 1, n: 2 }, { k: 'x', n: 1 }]");
}

TEST_F(GroupTest, GroupAll) {
  const auto s = parse_select("SELECT count() AS n, math::mean(v), array::group(tags) AS tags FROM t GROUP ALL");
  EXPECT_EQ(run(s, {"{ n: 1, 'math::mean': 1, tags: ['a'] }", "{ n: 1, 'math::mean': 2, tags: ['b', 'a'] }"}),
            "[{ \"math::mean\": 1.5f, n: 2, tags: ['a', 'b'] }]");
}

TEST_F(GroupTest, GroupAllOverNothingAnswersNoValue) {
  const auto s = parse_select("SELECT count() AS n FROM t GROUP ALL");
  EXPECT_EQ(run(s, {}), "[]");
  const auto by = parse_select("SELECT k, count() AS n FROM t GROUP BY k");
  EXPECT_EQ(run(by, {}), "[]");
}

TEST_F(GroupTest, AllFieldsContributeNothing) {
  const auto s = parse_select("SELECT *, count() AS n FROM t GROUP ALL");
  EXPECT_EQ(run(s, {"{ a: 1, n: 1 }", "{ a: 2, n: 1 }"}), "[{ n: 2 }]");
}

TEST_F(GroupTest, UnaliasedCountIsWrittenUnderItsName) {
  const auto s = parse_select("SELECT count() FROM t GROUP ALL");
  EXPECT_EQ(run(s, {"{ count: 1 }", "{ count: 1 }", "{ count: 1 }"}), "[{ count: 3 }]");
}

TEST_F(GroupTest, NonAggregateFieldsTakeTheFirstMember) {
  // The parser only lets grouped paths and aggregates through; the stage itself takes any other
  // field from the group's first delivered member, an aliased one through its alias path.
  auto s = parse_select("SELECT k, name FROM t GROUP BY k, name");
  s.group->groups.pop_back();
  s.expr.fields.push_back(sql::Field::Single{value("name"), *syn::parse_idiom("alias")});
  EXPECT_EQ(run(s, {"{ k: 1, name: 'first', alias: 'one' }", "{ k: 1, name: 'second', alias: 'two' }",
                    "{ k: 2, name: 'other', alias: 'three' }"}),
            "[{ alias: 'one', k: 1, name: 'first' }, { alias: 'three', k: 2, name: 'other' }]");
}

TEST_F(GroupTest, FurtherAggregateArgumentsAreKept) {
  const auto s = parse_select("SELECT math::percentile(score, 50) AS p, math::top(score, 2) AS t FROM t GROUP ALL");
  EXPECT_EQ(run(s, {"{ p: 1, t: 1 }", "{ p: 2, t: 2 }", "{ p: 3, t: 3 }", "{ p: 4, t: 4 }"}),
            "[{ p: 2.5f, t: [3, 4] }]");
}

TEST_F(GroupTest, FailuresEndTheStage) {
  // An aggregate over values it does not take.
  const auto sum = parse_select("SELECT math::sum(v) AS s FROM t GROUP ALL");
  EXPECT_EQ(run(sum, {"{ s: 1 }", "{ s: 'two' }"}),
            "InvalidArguments: Incorrect arguments for function math::sum(). Argument 1 was the wrong type. Expected a "
            "array<number> but found 'two'");
  // A non-aggregate call that fails against the first member.
  auto len = parse_select("SELECT k FROM t GROUP BY k");
  len.expr.fields.push_back(sql::Field::Single{value("string::len(k)"), std::nullopt});
  EXPECT_EQ(run(len, {"{ k: 1 }"}),
            "InvalidArguments: Incorrect arguments for function string::len(). Argument 1 was the wrong type. Expected "
            "a string but found 1");
}

TEST_F(GroupTest, SplitValuesAreGroupedAfterTheSplit) {
  const auto s = parse_select("SELECT tags, count() AS n, math::sum(v) AS s FROM t SPLIT tags GROUP BY tags");
  EXPECT_EQ(run(s, {"{ tags: ['b', 'a'], n: 1, s: 1 }", "{ tags: ['a'], n: 1, s: 2 }", "{ tags: [], n: 1, s: 4 }"}),
            "[{ n: 2, s: 3, tags: 'a' }, { n: 1, s: 1, tags: 'b' }]");
}

TEST_F(GroupTest, AnAggregateAtANestedPathIsReadAndWrittenThere) {
  const auto s = parse_select("SELECT math::max(v) AS top.v, count() AS top.n FROM t GROUP ALL");
  EXPECT_EQ(run(s, {"{ top: { v: 3, n: 1 } }", "{ top: { v: 7, n: 1 } }", "{ top: { v: 5, n: 1 } }"}),
            "[{ top: { n: 3, v: 7 } }]");
}

TEST_F(GroupTest, StatementsOtherThanSelectPassThrough) {
  sql::DeleteStatement d;
  Iterator it(pipeline_);
  it.push(Iterable::Value{value("{ b: 1 }")});
  it.push(Iterable::Value{value("{ a: 1 }")});
  auto r = it.output(dbs::Frame(ctx_, opt_, *txn_), IterationStatement(d));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(sql::display(*r), "[{ b: 1 }, { a: 1 }]");
}

// Property, end to end: a grouped SELECT, which folds count, math::sum, math::mean, math::min,
// math::max, time::min and time::max as the records come, answers what the same call over each
// group's collected values answers: the values are gathered per group with array::flatten (kept
// whole, never folded) and the call is made over them by an outer SELECT. Random records with few
// keys (1, 1.0f and 1dec are one group) or many, and values of every kind the calls meet: small
// and huge Ints (a sum past the 64-bit range fails), Floats, Decimals, datetimes, and now and then
// a text, NONE or NULL (refused, named in the failure). More records than the fold files before it
// merges them, so groups are merged many times; the group sizes are counted in the test too. The
// seeds and the budget: testing/property_tests.md.
constexpr int kRecords = 700;

std::string shown(const Result<sql::Value>& r) {
  return r ? sql::display(*r) : "error: " + r.error().to_string();
}

// A value of `v`: a number of any kind, or in `rare` of 1000 a value the number calls refuse.
std::string number_text(std::mt19937_64& rng, int rare, bool with_huge) {
  const auto draw = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  if (draw(1000) < rare) {
    const char* refused[] = {"'x'", "NONE", "NULL"};
    return refused[draw(3)];
  }
  switch (draw(6)) {
    case 0: return fmt::format("{}.5f", draw(100) - 50);
    case 1: return fmt::format("{}dec", draw(100) - 50);
    case 2: return with_huge && draw(10) == 0 ? "9223372036854775000" : "-3";
    default: return std::to_string(draw(1000) - 500);
  }
}

std::string time_text(std::mt19937_64& rng, int rare) {
  const auto draw = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  if (draw(1000) < rare) return draw(2) ? "'x'" : "NONE";
  return fmt::format("d'2026-0{}-1{}T0{}:00:00Z'", 1 + draw(9), draw(10), draw(10));
}

TEST(GroupFoldProperty, FoldedAggregatesAnswerAsTheCallOverEachGroupsValues) {
  const char* calls[] = {"count", "math::sum", "math::mean", "math::min", "math::max"};
  for (const std::uint64_t seed : test::index_property_seeds(20261219, 4)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} replays it)", seed, seed));
    std::mt19937_64 rng(seed);
    const auto draw = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    // Each seed: few groups or many; refused values almost never (answers) or now and then.
    const int keys = draw(2) ? 4 : 400;
    const int rare = draw(3) == 0 ? 3 : 0;
    const bool with_huge = draw(2) == 0;
    test::QueryStore store;
    std::string creates;
    std::vector<int> members(static_cast<std::size_t>(keys), 0);
    for (int i = 0; i < kRecords; ++i) {
      const int k = draw(keys);
      ++members[static_cast<std::size_t>(k)];
      std::string key = std::to_string(k);
      if (k == 1) key = draw(3) == 0 ? "1.0f" : (draw(2) ? "1dec" : "1");
      if (k == 2) key = "'two'";
      const std::string v = number_text(rng, rare, with_huge);
      const std::string set_key = k == 3 ? "" : fmt::format("k = {}, ", key);  // 3: no key, NONE
      creates += fmt::format("CREATE r:{} SET {}v = {}, t = {} RETURN NONE;", i, set_key, v, time_text(rng, rare));
    }
    store.run(creates);
    // The groups in key order: NONE (no k), the numbers, the text; 1, 1.0f and 1dec are one.
    std::vector<std::string> sizes;
    const auto size_of = [&](int k) {
      const int n = members[static_cast<std::size_t>(k)];
      if (n > 0) sizes.push_back(std::to_string(n));
    };
    size_of(3);
    for (int k = 0; k < keys; ++k) {
      if (k != 2 && k != 3) size_of(k);
    }
    size_of(2);
    EXPECT_EQ(shown(store.last("SELECT VALUE c FROM (SELECT k, count() AS c FROM r GROUP BY k)")),
              "[" + fmt::format("{}", fmt::join(sizes, ", ")) + "]");
    const char* groupings[] = {"GROUP BY k", "GROUP ALL"};
    for (const char* grouping : groupings) {
      const std::string key_field = std::string(grouping) == "GROUP ALL" ? "" : "k, ";
      const std::string gathered = fmt::format(
          "(SELECT {}array::flatten([v]) AS vs, array::flatten([t]) AS ts FROM r {})", key_field, grouping);
      // The folded fields of a grouped select against the same fields over the gathered values.
      const auto expect_as_gathered = [&](const std::string& folded_fields, const std::string& gathered_fields) {
        const std::string folded = fmt::format("SELECT {}{} FROM r {}", key_field, folded_fields, grouping);
        SCOPED_TRACE(folded);
        EXPECT_EQ(shown(store.last(folded)),
                  shown(store.last(fmt::format("SELECT {}{} FROM {}", key_field, gathered_fields, gathered))));
      };
      for (const char* call : calls) expect_as_gathered(fmt::format("{}(v) AS a", call), fmt::format("{}(vs) AS a", call));
      for (const char* call : {"time::min", "time::max"})
        expect_as_gathered(fmt::format("{}(t) AS a", call), fmt::format("{}(ts) AS a", call));
      // Several at once: the first failure in group order, then field order.
      expect_as_gathered(
          "count() AS c, math::max(v) AS m, time::min(t) AS e, math::sum(v) AS s, math::median(v) AS md",
          "array::len(vs) AS c, math::max(vs) AS m, time::min(ts) AS e, math::sum(vs) AS s, math::median(vs) AS md");
    }
  }
}

// Copies filed in one step answer what as many single files answer: where the step is taken (counts
// over GROUP ALL of plain values) and where it falls back (another aggregate, a key, a value that
// computes), with rows filed before and after the copies.
TEST_F(GroupTest, PropertyRepeatedRowsFoldAsSingleFiles) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> shapes = {
      {"SELECT count() FROM t GROUP ALL", {"{ count: 1 }", "{ count: 0 }", "{ count: NONE }", "{ }"}},
      {"SELECT count() AS a, count() AS b FROM t GROUP ALL", {"{ a: 1, b: 1 }", "{ a: 1, b: 0 }", "{ a: 'x' }"}},
      {"SELECT VALUE count() FROM t GROUP ALL", {"1", "0", "true"}},
      {"SELECT count(), math::sum(n) FROM t GROUP ALL", {"{ count: 1, 'math::sum': 2 }", "{ count: 1, 'math::sum': 'x' }"}},
      {"SELECT k, count() FROM t GROUP BY k", {"{ k: 1, count: 1 }", "{ k: 2, count: 1 }"}},
      {"SELECT count() FROM t GROUP ALL", {"{ count: <future> { 1 } }", "{ count: [1] }"}},
  };
  std::mt19937_64 rng(7);
  for (const auto& [text, rows] : shapes) {
    const auto s = parse_select(text);
    for (int round = 0; round < 20; ++round) {
      GroupFold single(s);
      GroupFold repeated(s);
      const dbs::Frame frame(ctx_, opt_, *txn_);
      for (int step = 0; step < 4; ++step) {
        const Value row = value(rows[rng() % rows.size()]);
        const std::uint64_t n = rng() % 600;
        for (std::uint64_t i = 0; i < n; ++i) single.add(frame, Value(row));
        if (rng() % 2 == 0) {
          repeated.add_repeated(frame, row, n);
        } else {
          for (std::uint64_t i = 0; i < n; ++i) repeated.add(frame, Value(row));
        }
      }
      const auto shown = [](Result<std::vector<Value>> r) {
        return r ? sql::display(Value(sql::Array{std::move(*r)})) : r.error().to_string();
      };
      EXPECT_EQ(shown(repeated.finish(frame)), shown(single.finish(frame))) << text << " round " << round;
    }
  }
}

}  // namespace engine_dbs_iterator_group_test
}  // namespace tolvane::dbs
