// The result stages of Iterator::output: SPLIT, ORDER, FETCH and EXPLAIN, driven with values the
// stand-in pipeline hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/dbs/explanation.h"
#include "engine/dbs/iterator.h"
#include "engine/eval/compute_delegates.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/path.h"
#include "testing/iteration_fixture.h"
#include "testing/path_fixture.h"

namespace tolvane::dbs {
namespace engine_dbs_iterator_stages_test {

using sql::Value;
using test::path;
using test::thing;
using test::val;

class StagesTest : public test::IterationTest {
 protected:
  // Runs `s` over work items handing back `values`, in order.
  Result<Value> run(const sql::SelectStatement& s, const std::vector<Value>& values) {
    std::vector<Iterable> items;
    for (const Value& v : values) items.emplace_back(Iterable::Value{v});
    return run_items(s, std::move(items));
  }
  Result<Value> run_items(const sql::SelectStatement& s, std::vector<Iterable> items) {
    Iterator it(pipeline_);
    for (auto& item : items) it.push(std::move(item));
    return it.output(dbs::Frame(ctx_, opt_, *txn_), IterationStatement(s));
  }
  static std::string shown(const Result<Value>& r) {
    if (r) return sql::display(*r);
    return "error " + std::string(r.error().name()) + ": " + r.error().to_string();
  }
  // The answer must equal the value written as query text.
  void expect_answer(const Result<Value>& r, std::string_view expected) {
    ASSERT_TRUE(r.has_value()) << shown(r);
    EXPECT_EQ(*r, val(expected)) << sql::display(*r);
  }
  static sql::Order order(std::string_view p, bool ascending, bool collate = false, bool numeric = false) {
    sql::Order o;
    o.order = path(p);
    o.collate = collate;
    o.numeric = numeric;
    o.direction = ascending;
    return o;
  }
  static sql::Order rand_order() {
    sql::Order o;
    o.random = true;
    return o;
  }
  static sql::SelectStatement ordered(std::vector<sql::Order> orders) {
    sql::SelectStatement s;
    s.order = sql::Orders{std::move(orders)};
    return s;
  }
  static sql::SelectStatement split_on(std::vector<std::string_view> paths) {
    sql::SelectStatement s;
    s.split = sql::Splits{};
    for (auto p : paths) s.split->splits.push_back(sql::Split{path(p)});
    return s;
  }
};

// ---- SPLIT ----

TEST_F(StagesTest, SplitMakesOneValuePerElement) {
  const auto s = split_on({"tags"});
  expect_answer(run(s, {val("{id: 1, tags: ['a', 'b', 'c']}")}),
                "[{id: 1, tags: 'a'}, {id: 1, tags: 'b'}, {id: 1, tags: 'c'}]");
  // An empty array leaves nothing; a value that is no array stays one value.
  expect_answer(run(s, {val("{id: 1, tags: []}"), val("{id: 2, tags: 'x'}"), val("{id: 3, tags: [[1, 2]]}")}),
                "[{id: 2, tags: 'x'}, {id: 3, tags: [1, 2]}]");
  // Without the field: one value, the field written as NONE.
  const auto r = run(s, {val("{id: 4}")});
  ASSERT_TRUE(r.has_value()) << shown(r);
  const auto& out = std::get<sql::Array>(r->variant()).values;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(sql::value_pick(out[0], path("id").parts), val("4"));
  EXPECT_EQ(sql::value_pick(out[0], path("tags").parts), Value());
}

TEST_F(StagesTest, SplitOnNestedPathsAndTwoPathsMultiply) {
  expect_answer(run(split_on({"a.b"}), {val("{a: {b: [1, 2], c: 0}}")}), "[{a: {b: 1, c: 0}}, {a: {b: 2, c: 0}}]");
  expect_answer(run(split_on({"x", "y"}), {val("{x: [1, 2], y: ['p', 'q']}")}),
                "[{x: 1, y: 'p'}, {x: 1, y: 'q'}, {x: 2, y: 'p'}, {x: 2, y: 'q'}]");
}

// Splitting runs before START and LIMIT, which count split values.
TEST_F(StagesTest, SplitRunsBeforeStartAndLimit) {
  auto s = split_on({"v"});
  s.start = sql::Start{val("1")};
  s.limit = sql::Limit{val("2")};
  expect_answer(run(s, {val("{v: [1, 2, 3]}"), val("{v: [4]}")}), "[{v: 2}, {v: 3}]");
}

// Records whose arrays are empty give no value, so LIMIT must not stop the reading early.
TEST_F(StagesTest, SplitReadsEveryRecordBeforeLimit) {
  auto s = split_on({"v"});
  s.limit = sql::Limit{val("1")};
  expect_answer(run(s, {val("{v: []}"), val("{v: []}"), val("{v: [7]}")}), "[{v: 7}]");
  EXPECT_EQ(pipeline_.seen.size(), 3u);
}

// A write that has to evaluate a condition passes its failure up and answers nothing else.
TEST_F(StagesTest, AFailingSplitWriteIsAnswered) {
  const auto s = split_on({"a[WHERE string::len(x) > 1].x"});
  const auto r = run(s, {val("{a: [{x: 12}]}")});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidArguments");
}

// ---- ORDER ----

TEST_F(StagesTest, OrderAscendingAndDescending) {
  const std::vector<Value> values = {val("{n: 2}"), val("{n: 3}"), val("{m: 0}"), val("{n: 1}")};
  expect_answer(run(ordered({order("n", true)}), values), "[{m: 0}, {n: 1}, {n: 2}, {n: 3}]");
  expect_answer(run(ordered({order("n", false)}), values), "[{n: 3}, {n: 2}, {n: 1}, {m: 0}]");
  // One value, or none: nothing to sort.
  expect_answer(run(ordered({order("n", false)}), {val("{n: 1}")}), "[{n: 1}]");
  expect_answer(run(ordered({order("n", false)}), {}), "[]");
}

TEST_F(StagesTest, OrderByTheFirstItemThatDecides) {
  const std::vector<Value> values = {val("{a: 1, b: 1}"), val("{a: 0, b: 2}"), val("{a: 1, b: 3}"),
                                     val("{a: 0, b: 1}")};
  expect_answer(run(ordered({order("a", true), order("b", false)}), values),
                "[{a: 0, b: 2}, {a: 0, b: 1}, {a: 1, b: 3}, {a: 1, b: 1}]");
}

// Ties keep their delivery order, also past the lengths the sort sorts by insertion.
TEST_F(StagesTest, OrderIsStable) {
  std::vector<Value> values;
  for (int i = 0; i < 100; ++i) {
    values.push_back(val("{k: " + std::to_string((i * 7) % 3) + ", seq: " + std::to_string(i) + "}"));
  }
  for (const bool ascending : {true, false}) {
    const auto r = run(ordered({order("k", ascending)}), values);
    ASSERT_TRUE(r.has_value()) << shown(r);
    const auto& out = std::get<sql::Array>(r->variant()).values;
    ASSERT_EQ(out.size(), values.size());
    for (std::size_t i = 1; i < out.size(); ++i) {
      const auto k0 = std::get<std::int64_t>(std::get<sql::Number>(sql::value_pick(out[i - 1], path("k").parts).variant()));
      const auto k1 = std::get<std::int64_t>(std::get<sql::Number>(sql::value_pick(out[i], path("k").parts).variant()));
      const auto s0 = std::get<std::int64_t>(std::get<sql::Number>(sql::value_pick(out[i - 1], path("seq").parts).variant()));
      const auto s1 = std::get<std::int64_t>(std::get<sql::Number>(sql::value_pick(out[i], path("seq").parts).variant()));
      EXPECT_TRUE(ascending ? k0 <= k1 : k0 >= k1) << i;
      if (k0 == k1) {
        EXPECT_LT(s0, s1) << i;
      }
    }
  }
}

TEST_F(StagesTest, OrderCollateAndNumeric) {
  const std::vector<Value> names = {val("{n: 'b'}"), val("{n: 'B'}"), val("{n: 'a'}"), val("{n: 'é'}"), val("{n: 'f'}")};
  expect_answer(run(ordered({order("n", true)}), names), "[{n: 'B'}, {n: 'a'}, {n: 'b'}, {n: 'f'}, {n: 'é'}]");
  expect_answer(run(ordered({order("n", true, true)}), names), "[{n: 'a'}, {n: 'B'}, {n: 'b'}, {n: 'é'}, {n: 'f'}]");
  const std::vector<Value> files = {val("{n: 'file10'}"), val("{n: 'file9'}"), val("{n: 'File2'}")};
  expect_answer(run(ordered({order("n", true)}), files), "[{n: 'File2'}, {n: 'file10'}, {n: 'file9'}]");
  expect_answer(run(ordered({order("n", true, false, true)}), files), "[{n: 'File2'}, {n: 'file9'}, {n: 'file10'}]");
  expect_answer(run(ordered({order("n", true, true, true)}), files), "[{n: 'File2'}, {n: 'file9'}, {n: 'file10'}]");
  expect_answer(run(ordered({order("n", false, true, true)}), files), "[{n: 'file10'}, {n: 'file9'}, {n: 'File2'}]");
}

// RAND() answers every value exactly once, whatever the draws say.
TEST_F(StagesTest, RandomOrderKeepsEveryValue) {
  std::vector<Value> values;
  for (int i = 0; i < 200; ++i) values.push_back(val(std::to_string(i)));
  const auto r = run(ordered({rand_order(), order("x", true)}), values);
  ASSERT_TRUE(r.has_value()) << shown(r);
  auto out = std::get<sql::Array>(r->variant()).values;
  ASSERT_EQ(out.size(), values.size());
  sql::sort_values(out);
  EXPECT_EQ(out, values);
}

// The draws differ from run to run, so two runs over the same values rarely agree.
TEST_F(StagesTest, RandomOrderShuffles) {
  std::vector<Value> values;
  for (int i = 0; i < 50; ++i) values.push_back(val(std::to_string(i)));
  const auto a = run(ordered({rand_order()}), values);
  const auto b = run(ordered({rand_order()}), values);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, Value(sql::Array{values}));
}

// A RAND() item after a deciding item only shuffles the ties: the first item still orders.
TEST_F(StagesTest, RandomOrderAfterAPathShufflesTiesOnly) {
  std::vector<Value> values;
  for (int i = 0; i < 40; ++i) values.push_back(val("{g: " + std::to_string(i % 4) + "}"));
  const auto r = run(ordered({order("g", false), rand_order()}), values);
  ASSERT_TRUE(r.has_value()) << shown(r);
  const auto& out = std::get<sql::Array>(r->variant()).values;
  ASSERT_EQ(out.size(), 40u);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], val("{g: " + std::to_string(3 - i / 10) + "}"));
}

// ORDER needs every record before it answers, then START and LIMIT cut the sorted list.
TEST_F(StagesTest, OrderRunsBeforeStartAndLimit) {
  auto s = ordered({order("n", false)});
  s.start = sql::Start{val("1")};
  s.limit = sql::Limit{val("2")};
  expect_answer(run(s, {val("{n: 1}"), val("{n: 5}"), val("{n: 3}"), val("{n: 4}")}), "[{n: 4}, {n: 3}]");
  EXPECT_EQ(pipeline_.seen.size(), 4u);
}

// ---- the nearest-neighbour collection pass ----

// The pass runs under a flag of its own and offers every record whatever the limit (the nearest
// records may come last): the main pass stays whole, and nothing the pass collected reaches the
// results.
TEST_F(StagesTest, CollectPassSeesEveryRecordAndKeepsToItself) {
  Iterator it(pipeline_);
  for (int i = 0; i < 3; ++i) it.push(Iterable::Value{val(std::to_string(i))});
  it.limit = 1;
  Context child = Context::new_child(ctx_);
  it.cancellation = child.add_cancel();
  const sql::SelectStatement s;
  ASSERT_TRUE(it.collect_pass(dbs::Frame(child, opt_, *txn_), IterationStatement(s)).has_value());
  EXPECT_FALSE(child.should_stop());
  EXPECT_TRUE(it.results.empty());
  EXPECT_EQ(it.iterables.size(), 3u);
  EXPECT_EQ(it.limit, 1u);
  EXPECT_EQ(pipeline_.seen.size(), 3u);
}

// A record failing in the pass is answered, not dropped with the copy.
TEST_F(StagesTest, CollectPassAnswersARecordFailure) {
  Iterator it(pipeline_);
  for (int i = 0; i < 3; ++i) it.push(Iterable::Value{val(std::to_string(i))});
  pipeline_.answer = [](const ProcessedRecord& r) -> Result<Value> {
    if (r.value.current() == val("1")) return fail(err::Thrown{"bad record"});
    return r.value.current();
  };
  const sql::SelectStatement s;
  const auto r = it.collect_pass(dbs::Frame(ctx_, opt_, *txn_), IterationStatement(s));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "An error occurred: bad record");
  EXPECT_FALSE(ctx_.should_stop());
  EXPECT_FALSE(it.error.has_value());
}

// ---- FETCH ----

TEST_F(StagesTest, FetchLeavesValuesWithoutRecordIdsAsTheyAre) {
  sql::SelectStatement s;
  s.fetch = sql::Fetchs{{sql::Fetch{path("a")}, sql::Fetch{path("b.c")}}};
  expect_answer(run(s, {val("{a: 1, b: {c: 'x'}}"), val("{z: 2}")}), "[{a: 1, b: {c: 'x'}}, {z: 2}]");
}

// A record id along a FETCH path is replaced by what reading that record answers, on every value;
// when the read fails, the statement answers the failure.
TEST_F(StagesTest, FetchReplacesRecordIdsByTheirRecords) {
  put(thing("person", 1), val("{id: person:1, name: 'Ann'}"));
  const auto read = eval::statement_compute(sql::record_select_statement(Value(thing("person", 1))), dbs::Frame(ctx_, opt_, *txn_));
  sql::SelectStatement s;
  s.fetch = sql::Fetchs{{sql::Fetch{path("author")}}};
  const auto r = run(s, {val("{author: person:1, n: 1}"), val("{author: person:1, n: 2}"), val("{n: 3}")});
  if (!read) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), read.error());
    return;
  }
  ASSERT_TRUE(r.has_value()) << shown(r);
  const Value record = sql::value_pick_first(*read);
  const auto& out = std::get<sql::Array>(r->variant()).values;
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(sql::value_pick(out[0], path("author").parts), record);
  EXPECT_EQ(sql::value_pick(out[1], path("author").parts), record);
  EXPECT_EQ(out[2], val("{n: 3}"));
}

// ---- EXPLAIN ----

TEST_F(StagesTest, ExplainListsTheWorkItemsAndReadsNothing) {
  for (int i = 1; i <= 3; ++i) put_self(thing("p", i));
  sql::SelectStatement s;
  s.explain = sql::Explain{false};
  std::vector<Iterable> items = {
      Iterable::Value{val("{x: 1}")},
      Iterable::Table{"p"},
      Iterable::Thing{thing("p", 1)},
      Iterable::Range{sql::Range{"p", sql::Bound::Included{sql::Id{std::int64_t{1}}}, sql::Bound::Unbounded{}}},
      Iterable::Edges{sql::Edges{sql::Dir::Out, thing("p", 1), {}}},
      Iterable::Defer{thing("p", 9)},
      Iterable::Mergeable{thing("p", 2), val("{y: 2}")},
      Iterable::Relatable{thing("p", 1), thing("likes", 1), thing("p", 2)},
      Iterable::Index{"p", 3},
  };
  expect_answer(run_items(s, std::move(items)),
                "[{detail: {value: {x: 1}}, operation: 'Iterate Value'},"
                " {detail: {table: 'p'}, operation: 'Iterate Table'},"
                " {detail: {thing: p:1}, operation: 'Iterate Thing'},"
                " {detail: {table: 'p'}, operation: 'Iterate Range'},"
                " {detail: {from: p:1}, operation: 'Iterate Edges'},"
                " {detail: {thing: p:9}, operation: 'Iterate Thing'},"
                " {detail: {thing: p:2, value: {y: 2}}, operation: 'Iterate Mergeable'},"
                " {detail: {'thing-1': p:1, 'thing-2': likes:1, 'thing-3': p:2}, operation: 'Iterate Relatable'},"
                " {detail: {table: 'p'}, operation: 'Iterate Index'}]");
  EXPECT_TRUE(pipeline_.seen.empty());
  // No work items: no entries.
  expect_answer(run_items(s, {}), "[]");
}

TEST_F(StagesTest, ExplainFullCountsTheResultsAfterLimitAndAnswersNoRecord) {
  for (int i = 1; i <= 5; ++i) put_self(thing("p", i));
  sql::SelectStatement s;
  s.explain = sql::Explain{true};
  s.limit = sql::Limit{val("2")};
  expect_answer(run_items(s, {Iterable::Table{"p"}}),
                "[{detail: {table: 'p'}, operation: 'Iterate Table'}, {detail: {count: 2}, operation: 'Fetch'}]");
  EXPECT_EQ(pipeline_.seen.size(), 2u);

  // START counts as well; an empty table counts 0.
  s.limit.reset();
  s.start = sql::Start{val("4")};
  expect_answer(run_items(s, {Iterable::Table{"p"}}),
                "[{detail: {table: 'p'}, operation: 'Iterate Table'}, {detail: {count: 1}, operation: 'Fetch'}]");
  expect_answer(run_items(s, {Iterable::Table{"empty"}}),
                "[{detail: {table: 'empty'}, operation: 'Iterate Table'}, {detail: {count: 0}, operation: 'Fetch'}]");
}

// FETCH does not run under EXPLAIN FULL: its count is that of the results before FETCH.
TEST_F(StagesTest, ExplainFullDoesNotFetch) {
  sql::SelectStatement s;
  s.explain = sql::Explain{true};
  s.fetch = sql::Fetchs{{sql::Fetch{path("author")}}};
  expect_answer(run(s, {val("{author: person:1}"), val("{author: person:2}")}),
                "[{detail: {value: {author: person:1}}, operation: 'Iterate Value'},"
                " {detail: {value: {author: person:2}}, operation: 'Iterate Value'},"
                " {detail: {count: 2}, operation: 'Fetch'}]");
}

TEST_F(StagesTest, ExplainFailures) {
  // START and LIMIT are checked even when nothing is iterated.
  sql::SelectStatement s;
  s.explain = sql::Explain{false};
  s.start = sql::Start{val("'x'")};
  EXPECT_EQ(shown(run_items(s, {Iterable::Table{"p"}})),
            "error InvalidStart: Found x but the START clause must evaluate to a positive integer");
  // A record failure under EXPLAIN FULL answers the failure and no entries.
  sql::SelectStatement full;
  full.explain = sql::Explain{true};
  pipeline_.answer = [](const ProcessedRecord&) -> Result<Value> { return fail(err::Thrown{"no"}); };
  EXPECT_EQ(shown(run(full, {val("1")})), "error Thrown: " + EngineError(err::Thrown{"no"}).to_string());
}

TEST(Explanation, BuildWithoutAClauseIteratesAndExplainsNothing) {
  Context ctx;
  const auto built = Explanation::build(ctx, std::nullopt, {Iterable::Table{"p"}});
  ASSERT_TRUE(built.has_value());
  EXPECT_TRUE(built->iterate);
  EXPECT_FALSE(built->explanation.has_value());
  const auto plain = Explanation::build(ctx, sql::Explain{false}, {Iterable::Table{"p"}});
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->iterate);
  ASSERT_TRUE(plain->explanation.has_value());
  EXPECT_EQ(plain->explanation->items().size(), 1u);
}

// The output objects have the two keys only; output appends after what the list holds.
TEST(Explanation, OutputAppendsOneObjectPerEntry) {
  Context ctx;
  auto built = Explanation::build(ctx, sql::Explain{true}, {Iterable::Table{"p"}});
  ASSERT_TRUE(built.has_value());
  ASSERT_TRUE(built->explanation.has_value());
  built->explanation->add_fetch(7);
  std::vector<Value> out = {val("1")};
  std::move(*built->explanation).output(out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], val("1"));
  EXPECT_EQ(out[1], val("{detail: {table: 'p'}, operation: 'Iterate Table'}"));
  EXPECT_EQ(out[2], val("{detail: {count: 7}, operation: 'Fetch'}"));
}

}  // namespace engine_dbs_iterator_stages_test
}  // namespace tolvane::dbs
