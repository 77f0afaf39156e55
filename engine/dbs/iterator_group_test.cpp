// The GROUP stage through Iterator::output: the values handed in stand for the records as the
// grouped projection has made them (an aggregate field holds its first argument's value under the
// field's name, count() its 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dbs/iterator.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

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

TEST_F(GroupTest, StatementsOtherThanSelectPassThrough) {
  sql::DeleteStatement d;
  Iterator it(pipeline_);
  it.push(Iterable::Value{value("{ b: 1 }")});
  it.push(Iterable::Value{value("{ a: 1 }")});
  auto r = it.output(dbs::Frame(ctx_, opt_, *txn_), IterationStatement(d));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(sql::display(*r), "[{ b: 1 }, { a: 1 }]");
}

}  // namespace engine_dbs_iterator_group_test
}  // namespace tolvane::dbs
