/*
 * Runs limit_process and start_process on literal, document-dependent and failing clause values,
 * and checks both the counts and the refusals. The fixture's limit helper turns either outcome
 * into text, so one table can list counts beside messages; where the kind of error matters, the
 * tests call the functions directly. Each call builds its own frame from the fixture's context,
 * options and transaction.
 */
#include "engine/eval/limit_process.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/start.h"
#include "testing/compute_fixture.h"

namespace tolvane::test {
namespace engine_eval_limit_process_test {

using sql::Value;

class LimitTest : public ComputeTest {
 protected:
  std::string limit(const Value& v, const eval::CurrentDoc* doc = nullptr) {
    auto r = eval::limit_process(sql::Limit{v}, dbs::Frame(ctx_, opt_, *txn_, doc));
    return r ? std::to_string(*r) : r.error().to_string();
  }
};

TEST_F(LimitTest, OnlyANonNegativeIntegerIsACount) {
  struct Case {
    Value clause;
    std::string want;
  };
  const std::vector<Case> cases = {
      {num(0), "0"},
      {num(3), "3"},
      {num(-1), "Found -1 but the LIMIT clause must evaluate to a positive integer"},
      {str("3"), "Found 3 but the LIMIT clause must evaluate to a positive integer"},
      {Value(Value::Null{}), "Found NULL but the LIMIT clause must evaluate to a positive integer"},
      {Value(), "Found NONE but the LIMIT clause must evaluate to a positive integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(limit(c.clause), c.want) << sql::display(c.clause);
  // Floats are refused even when whole.
  auto whole = eval::limit_process(sql::Limit{flt(2.0)}, dbs::Frame(ctx_, opt_, *txn_));
  // 2.0 is a Number but holds no std::int64_t, so it reaches the same refusal as a text.
  ASSERT_FALSE(whole.has_value());
  EXPECT_TRUE(whole.error().is<err::InvalidLimit>());
}

TEST_F(LimitTest, TheClauseIsReadFromTheCurrentDocumentAndErrorsPassThrough) {
  sql::Object o;
  o.entries.emplace("n", num(2));
  const auto doc = eval::CurrentDoc::owned(Value(std::move(o)));
  // The clause is the path `n`, so the count 2 comes out of the frame's document {n: 2}.
  EXPECT_EQ(limit(Value(sql::idiom_from_name("n")), &doc), "2");
  auto bad = eval::limit_process(sql::Limit{failing()}, dbs::Frame(ctx_, opt_, *txn_));
  // The failure comes out of compute, before the count check, so its own type is kept.
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().is<err::InvalidModel>());
}

TEST_F(LimitTest, StartIsCountedTheSameWayWithItsOwnError) {
  auto ok = eval::start_process(sql::Start{num(4)}, dbs::Frame(ctx_, opt_, *txn_));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 4u);
  auto bad = eval::start_process(sql::Start{num(-2)}, dbs::Frame(ctx_, opt_, *txn_));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().is<err::InvalidStart>());
}

}  // namespace engine_eval_limit_process_test
}  // namespace tolvane::test
