/*
 * Tests the iteration of statements marked parallel, run through Iterator::output with a test
 * pipeline. Each test runs a statement over a list of work items and looks at the answers as
 * sorted texts, because workers finish in no fixed order. The pipeline keeps in seen what reached
 * it, and its answer function can be replaced to make chosen records fail. Two tests also run a
 * sequential statement and expect the parallel one to give the same result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "engine/dbs/iterator.h"
#include "engine/sql/text/display.h"
#include "testing/iteration_fixture.h"

namespace tolvane::dbs {
namespace engine_dbs_parallel_iterate_test {

using sql::Value;
using test::thing;

Value count_of(std::int64_t n) { return Value(sql::Number{n}); }

class ParallelIterateTest : public test::IterationTest {
 protected:
  void fill(int n) {
    for (int i = 1; i <= n; ++i) put_self(thing("p", i));
  }
  // Runs the statement over the work items; the answer's elements as sorted texts, or the error.
  std::vector<std::string> run(const IterationStatement& stm, std::vector<Iterable> items, const Context* ctx = nullptr) {
    Iterator it(pipeline_);
    for (auto& item : items) it.push(std::move(item));
    auto r = it.output(Frame(ctx != nullptr ? *ctx : ctx_, opt_, *txn_), stm);
    // A failure becomes a single text that starts with "error ", so a test can compare it like any
    // answer.
    if (!r) return {"error " + r.error().to_string()};
    std::vector<std::string> out;
    for (const auto& v : std::get<sql::Array>(r->variant()).values) out.push_back(sql::display(v));
    std::sort(out.begin(), out.end());
    return out;
  }
  static sql::SelectStatement parallel_select() {
    sql::SelectStatement s;
    s.parallel = true;
    return s;
  }
  // Sorted as text to match run, so p:10 comes before p:2.
  static std::vector<std::string> things(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("p:" + std::to_string(i));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The document and result channels hold 64 entries each, so 300 records get through only if the
// workers and the collector keep draining them while the producer still reads.
TEST_F(ParallelIterateTest, EveryRecordOfMoreThanTheChannelsHoldIsAnswered) {
  fill(300);
  EXPECT_EQ(run(IterationStatement(parallel_select()), {Iterable::Table{"p"}}), things(1, 300));
  EXPECT_EQ(pipeline_.seen.size(), 300u);
}

TEST_F(ParallelIterateTest, AnswersMatchTheSequentialPathOverMixedWorkItems) {
  fill(10);
  auto items = [] {
    return std::vector<Iterable>{Iterable::Thing{thing("p", 3)}, Iterable::Value{count_of(7)},
                                 Iterable::Range{sql::Range{"p", sql::Bound::Included{sql::Id{std::int64_t{8}}},
                                                            sql::Bound::Unbounded{}}},
                                 Iterable::Thing{thing("p", 99)}};
  };
  sql::UpdateStatement sequential;
  sql::UpdateStatement parallel;
  parallel.parallel = true;
  const auto expected = run(IterationStatement(sequential), items());
  // The first item gives p:3, the plain value gives 7, the range from 8 with no upper bound gives
  // p:8, p:9 and p:10, and p:99, which is not stored, answers NONE.
  EXPECT_EQ(expected, (std::vector<std::string>{"7", "NONE", "p:10", "p:3", "p:8", "p:9"}));
  EXPECT_EQ(run(IterationStatement(parallel), items()), expected);
}

// In parallel_iterate no items means no producers, since min(2, 0) is 0; the document channel then
// closes at once and the record workers end without a record.
TEST_F(ParallelIterateTest, EmptyWorkListAnswersNothing) {
  EXPECT_TRUE(run(IterationStatement(parallel_select()), {}).empty());
  EXPECT_TRUE(pipeline_.seen.empty());
}

TEST_F(ParallelIterateTest, LimitAndStartTrimWhatArrived) {
  fill(200);
  sql::SelectStatement s = parallel_select();
  // START 2 and LIMIT 3 need five answers. Which records arrive first is not fixed, so the test
  // checks that three answers come back and that each is a stored record, not which ones they are.
  s.limit = sql::Limit{count_of(3)};
  s.start = sql::Start{count_of(2)};
  const auto out = run(IterationStatement(s), {Iterable::Table{"p"}});
  ASSERT_EQ(out.size(), 3u);
  const auto all = things(1, 200);
  for (const auto& t : out) EXPECT_NE(std::find(all.begin(), all.end(), t), all.end()) << t;
  // The early stop cuts the scan short: far fewer than every record reached the pipeline.
  EXPECT_LT(pipeline_.seen.size(), 200u);
}

TEST_F(ParallelIterateTest, RecordFailuresAreReportedAndIgnoredRecordsDropped) {
  fill(100);
  pipeline_.answer = [](const ProcessedRecord& r) -> Result<Value> {
    const auto id = std::get<std::int64_t>(r.thing->id);
    if (id % 2 == 0) return fail(err::Ignore{});
    return Value(*r.thing);
  };
  sql::DeleteStatement d;
  d.parallel = true;
  auto odd = run(IterationStatement(d), {Iterable::Table{"p"}});
  EXPECT_EQ(odd.size(), 50u);

  pipeline_.answer = [](const ProcessedRecord& r) -> Result<Value> {
    const auto id = std::get<std::int64_t>(r.thing->id);
    // Both records can fail in one run, on different workers and in either order. The collector
    // passes over a failure once an error is set, so a single one comes back.
    if (id == 40 || id == 70) return fail(err::Thrown{"bad " + std::to_string(id)});
    return Value(*r.thing);
  };
  const auto failed = run(IterationStatement(d), {Iterable::Table{"p"}});
  ASSERT_EQ(failed.size(), 1u);
  // Whichever failure arrived last is the one reported.
  EXPECT_TRUE(failed[0] == "error " + EngineError(err::Thrown{"bad 40"}).to_string() ||
              failed[0] == "error " + EngineError(err::Thrown{"bad 70"}).to_string())
      << failed[0];
}

TEST_F(ParallelIterateTest, AFailingWorkItemIsReported) {
  fill(5);
  // A stored value that does not decode ends its work item, as on the sequential path.
  put_raw(key::thing_key_new("test", "test", "q", sql::Id{std::int64_t{1}}).encode().value(), kvs::Val{0xff, 0xff});
  sql::SelectStatement sequential;
  const auto expected = run(IterationStatement(sequential), {Iterable::Table{"q"}});
  ASSERT_EQ(expected.size(), 1u);
  ASSERT_EQ(expected[0].rfind("error ", 0), 0u);
  EXPECT_EQ(run(IterationStatement(parallel_select()), {Iterable::Table{"p"}, Iterable::Table{"q"}}), expected);
}

// Memory that runs out under a record worker ends the statement with the out-of-memory error; the
// workers and the process go on, and the next statement answers in full.
TEST_F(ParallelIterateTest, ARecordOutOfMemoryOnAWorkerIsTheStatementsError) {
  fill(100);
  pipeline_.answer = [](const ProcessedRecord& r) -> Result<Value> {
    // Ids 3, 13 and so on up to 93 throw, ten in all. Several may fail before the statement stops,
    // but the expected text is the same for each, so their order does not matter.
    if (std::get<std::int64_t>(r.thing->id) % 10 == 3) throw std::bad_alloc();
    return Value(*r.thing);
  };
  EXPECT_EQ(run(IterationStatement(parallel_select()), {Iterable::Table{"p"}}),
            std::vector<std::string>{"error Internal database error: the statement ran out of memory"});
  pipeline_.answer = nullptr;
  EXPECT_EQ(run(IterationStatement(parallel_select()), {Iterable::Table{"p"}}), things(1, 100));
}

TEST_F(ParallelIterateTest, ADoneContextAnswersNothing) {
  fill(20);
  // The cancelled context is a child of the fixture's, so only this statement is stopped; the last
  // check confirms that the parent did not stop with it.
  Context stopped = Context::new_child(ctx_);
  stopped.add_cancel().cancel();
  EXPECT_TRUE(run(IterationStatement(parallel_select()), {Iterable::Table{"p"}}, &stopped).empty());
  EXPECT_TRUE(pipeline_.seen.empty());
  EXPECT_FALSE(ctx_.should_stop());
}

}  // namespace engine_dbs_parallel_iterate_test
}  // namespace tolvane::dbs
