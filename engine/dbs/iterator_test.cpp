/*
 * Runs an Iterator over ten seeded records of table p, and over hand-picked items, and compares
 * its answer as text. The tests build a statement, push items, call output and then check both the
 * answer and how many records the fixture's pipeline_ saw. That second count tells an early stop
 * from a full read whose surplus was merely trimmed. pipeline_.seen grows across runs within a
 * test, so a test that counts several runs clears it in between. Collecting results and copying
 * for a stage are also driven directly, without output.
 */
#include "engine/dbs/iterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/text/display.h"
#include "engine/util/log.h"
#include "testing/iteration_fixture.h"

namespace tolvane::dbs {
namespace engine_dbs_iterator_test {

using sql::Value;
using test::thing;

Value num(std::int64_t n) { return Value(sql::Number{n}); }

class OutputTest : public test::IterationTest {
 protected:
  void SetUp() override {
    IterationTest::SetUp();
    // Ids are integers, so the expected texts put p:10 after p:9 rather than after p:1.
    for (int i = 1; i <= 10; ++i) put_self(thing("p", i));
  }
  // SELECT over the table p with the given clauses, answered as text.
  std::string select(std::optional<Value> limit, std::optional<Value> start = std::nullopt) {
    sql::SelectStatement s;
    // An absent limit leaves the clause unset, which differs from a limit of 0: the first answers
    // all ten records, the second none.
    if (limit) s.limit = sql::Limit{*limit};
    if (start) s.start = sql::Start{*start};
    return run(IterationStatement(s), {Iterable::Table{"p"}});
  }
  std::string run(const IterationStatement& stm, std::vector<Iterable> items) {
    Iterator it(pipeline_);
    for (auto& item : items) it.push(std::move(item));
    auto r = it.output(dbs::Frame(ctx_, opt_, *txn_), stm);
    if (r) {
      // A successful output must hand over the collected values and leave none behind in the
      // iterator.
      EXPECT_TRUE(it.results.empty());
    }
    // Failures become text too, so one string comparison covers both outcomes.
    if (!r) return "error " + std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
};

TEST_F(OutputTest, LimitAndStart) {
  EXPECT_EQ(select(std::nullopt), "[p:1, p:2, p:3, p:4, p:5, p:6, p:7, p:8, p:9, p:10]");
  // START 3 drops p:1 to p:3, then LIMIT 2 keeps p:4 and p:5.
  EXPECT_EQ(select(num(2), num(3)), "[p:4, p:5]");
  EXPECT_EQ(select(num(0)), "[]");
  EXPECT_EQ(select(std::nullopt, num(20)), "[]");
  EXPECT_EQ(select(std::nullopt, num(0)).substr(0, 9), "[p:1, p:2");
  // START 9 leaves a single record, so a limit of 3 is simply not filled.
  EXPECT_EQ(select(num(3), num(9)), "[p:10]");
}

TEST_F(OutputTest, EarlyStopAtLimitPlusStart) {
  select(num(2), num(3));
  // The target is limit plus start, 2 + 3 = 5, because the skipped records must be collected
  // before they can be dropped.
  EXPECT_EQ(pipeline_.seen.size(), 5u);
  pipeline_.seen.clear();
  select(num(4));
  EXPECT_EQ(pipeline_.seen.size(), 4u);
  // LIMIT 0 never stops early: the count just raised is never 0.
  pipeline_.seen.clear();
  select(num(0));
  EXPECT_EQ(pipeline_.seen.size(), 10u);
  // Ignored records do not count towards the target.
  pipeline_.seen.clear();
  pipeline_.answer = [](const ProcessedRecord& r) -> Result<Value> {
    if (std::get<std::int64_t>(r.thing->id) % 2 == 1) return fail(err::Ignore{});
    return Value(*r.thing);
  };
  // Odd ids are ignored, so p:2, p:4 and p:6 make up the target of 2 + 1 = 3. It is reached at the
  // sixth record, and START 1 then drops p:2.
  EXPECT_EQ(select(num(2), num(1)), "[p:4, p:6]");
  EXPECT_EQ(pipeline_.seen.size(), 6u);
}

TEST_F(OutputTest, SelectWithOrderReadsEveryRecord) {
  sql::SelectStatement s;
  s.limit = sql::Limit{num(2)};
  // Even an empty order clause turns the early stop off; without it LIMIT 2 would end the read
  // after two records.
  s.order = sql::Orders{};
  run(IterationStatement(s), {Iterable::Table{"p"}});
  EXPECT_EQ(pipeline_.seen.size(), 10u);
}

TEST_F(OutputTest, InvalidLimitAndStart) {
  EXPECT_EQ(select(num(-1)), "error InvalidLimit: Found -1 but the LIMIT clause must evaluate to a positive integer");
  EXPECT_EQ(select(Value(sql::Number{2.5})),
            "error InvalidLimit: Found " + sql::display(Value(sql::Number{2.5})) +
                " but the LIMIT clause must evaluate to a positive integer");
  // A string holding digits is refused, not converted.
  EXPECT_EQ(select(Value(sql::Strand{"5"})), "error InvalidLimit: Found 5 but the LIMIT clause must evaluate to a positive integer");
  EXPECT_EQ(select(std::nullopt, Value(sql::Strand{"x"})),
            "error InvalidStart: Found x but the START clause must evaluate to a positive integer");
  // Both clauses are checked before any record reaches the pipeline.
  EXPECT_TRUE(pipeline_.seen.empty());
}

TEST_F(OutputTest, RecordFailuresAreAnsweredAfterTheIteration) {
  int n = 0;
  pipeline_.answer = [&](const ProcessedRecord& r) -> Result<Value> {
    ++n;
    if (n == 2) return fail(err::Thrown{"first"});
    if (n == 3) return fail(err::Thrown{"second"});
    return Value(*r.thing);
  };
  sql::DeleteStatement d;
  // The first failure stops the iteration; a record already on its way still reports.
  EXPECT_EQ(run(IterationStatement(d), {Iterable::Thing{thing("p", 1)}, Iterable::Thing{thing("p", 2)},
                                        Iterable::Thing{thing("p", 3)}}),
            "error Thrown: " + EngineError(err::Thrown{"first"}).to_string());
  // The third item never reached the pipeline, so "second" had no chance to replace "first".
  EXPECT_EQ(pipeline_.seen.size(), 2u);

  // Last error wins when answers keep coming.
  Iterator it(pipeline_);
  IterationStatement stm{d};
  // Feeds four outcomes by hand: "a" is kept as the error, the value is added to the results, "b"
  // replaces "a", and Ignore changes neither.
  it.collect_result(fail(err::Thrown{"a"}), stm);
  it.collect_result(Value(num(1)), stm);
  it.collect_result(fail(err::Thrown{"b"}), stm);
  it.collect_result(fail(err::Ignore{}), stm);
  ASSERT_TRUE(it.error.has_value());
  EXPECT_EQ(*it.error, EngineError(err::Thrown{"b"}));
  EXPECT_EQ(it.results.size(), 1u);
}

TEST_F(OutputTest, NonSelectStatementsAnswerInDeliveryOrder) {
  sql::UpdateStatement u;
  u.data = sql::Data{sql::Data::EmptyExpression{}};
  // The plain value 7 keeps its place between records, and the range from an included 9 with no
  // upper bound yields p:9 and p:10.
  EXPECT_EQ(run(IterationStatement(u), {Iterable::Thing{thing("p", 3)}, Iterable::Value{num(7)},
                                        Iterable::Range{sql::Range{"p", sql::Bound::Included{sql::Id{std::int64_t{9}}},
                                                                   sql::Bound::Unbounded{}}}}),
            "[p:3, 7, p:9, p:10]");
}

TEST_F(OutputTest, ACancelledCallerContextAnswersWhatWasCollected) {
  Context stopped = Context::new_child(ctx_);
  // Raised before output starts, so no record is processed, yet the answer is an empty array and
  // not an error.
  stopped.add_cancel().cancel();
  Iterator it(pipeline_);
  it.push(Iterable::Table{"p"});
  sql::SelectStatement s;
  auto r = it.output(dbs::Frame(stopped, opt_, *txn_), IterationStatement(s));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(sql::display(*r), "[]");
  EXPECT_TRUE(pipeline_.seen.empty());
  // The caller's own flag is never raised by an early stop.
  EXPECT_FALSE(ctx_.should_stop());
}

TEST_F(OutputTest, ParallelSelectAnswersEveryRecord) {
  sql::SelectStatement p;
  p.parallel = true;
  p.order = sql::Orders{};
  // Only lengths are compared, so the check holds in whatever order the records arrive.
  EXPECT_EQ(run(IterationStatement(p), {Iterable::Table{"p"}}).size(),
            std::string("[p:1, p:2, p:3, p:4, p:5, p:6, p:7, p:8, p:9, p:10]").size());
  EXPECT_EQ(pipeline_.seen.size(), 10u);
}

TEST_F(OutputTest, IteratingEventNamesTheStatement) {
  log::CapturingSink sink;
  sql::SelectStatement s;
  // With no items pushed, the event must come from starting the iteration, not from a record.
  run(IterationStatement(s), {});
  bool found = false;
  for (const auto& e : sink.events()) {
    if (e.level == log::Level::Trace && e.message.rfind("Iterating: ", 0) == 0) found = true;
  }
  EXPECT_TRUE(found);
}

// The copy gets no share of the flag: the collection pass that runs it brings its own.
TEST_F(OutputTest, StageCopyCopiesTheItemsAndNotTheFlag) {
  Iterator it(pipeline_);
  it.limit = 3;
  it.start = 1;
  it.push(Iterable::Table{"p"});
  // Results, error and flag are filled first, so that finding them empty in the copy proves they
  // were left out.
  it.results.push_back(num(1));
  it.error = EngineError(err::Thrown{"x"});
  Context c = Context::new_child(ctx_);
  it.cancellation = c.add_cancel();
  Iterator copy = it.stage_copy();
  EXPECT_EQ(copy.limit, 3u);
  EXPECT_EQ(copy.start, 1u);
  EXPECT_EQ(copy.iterables, it.iterables);
  EXPECT_TRUE(copy.results.empty());
  EXPECT_FALSE(copy.error.has_value());
  EXPECT_FALSE(copy.cancellation.has_value());
  EXPECT_FALSE(c.should_stop());
}

}  // namespace engine_dbs_iterator_test
}  // namespace tolvane::dbs
