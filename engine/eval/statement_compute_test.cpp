/*
 * Runs single statements through compute and checks what comes back: a value, or an error told
 * apart by its kind, name or text. The fixture's run puts the statement in a frame over the
 * inherited transaction, with the fixture's context and options or with ones the test passes.
 * Several tests use default-constructed statements, so that a kind's first refusal or its empty
 * result is the proof that the dispatch reached its compute. The last test needs no statement and
 * checks only_output from a table of cases.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/eval/compute.h"
#include "engine/eval/only_output.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/statement.h"
#include "testing/compute_fixture.h"

namespace tolvane::eval {
namespace engine_eval_statement_compute_test {

using namespace sql;  // the values and syntax trees under test

using test::failing;
using test::num;
using test::str;

class StatementCompute : public test::ComputeTest {
 protected:
  // Every call builds a new frame, so a test can vary context and options while its statements
  // share one transaction.
  Result<Value> run(const Statement& s, const dbs::Context& ctx, const dbs::Options& opt) {
    return compute(s, dbs::Frame(ctx, opt, *txn_));
  }
  Result<Value> run(const Statement& s) { return run(s, ctx_, opt_); }

  // Options under which the access policy lets anything pass.
  static dbs::Options open_opt() {
    // Turning authentication off is all it takes: the SLEEP refused under default options further
    // down passes with these.
    dbs::Options opt;
    opt.set_auth_enabled(false);
    return opt;
  }
};

TEST_F(StatementCompute, BreakAndContinueAreSignals) {
  // BREAK and CONTINUE travel as errors, so the ordinary error path skips whatever follows them in
  // a block. With no loop around them here, the signal comes out as it is.
  const auto b = run(Statement(BreakStatement{}));
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().to_string(), "Break statement has been reached");
  const auto c = run(Statement(ContinueStatement{}));
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().to_string(), "Continue statement has been reached");
}

TEST_F(StatementCompute, ExecutorKindsAreUnreachable) {
  // Default contents do: the branch these five kinds share never reads the statement.
  const std::vector<Statement> kinds = {Statement(BeginStatement{}), Statement(CancelStatement{}),
                                        Statement(CommitStatement{}), Statement(OptionStatement{}),
                                        Statement(UseStatement{})};
  for (const auto& s : kinds) {
    const auto r = run(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), EngineErrorKind::Unreachable);
    // The text before the last colon is how the error kind prints itself; the rest is the message
    // the dispatch passes.
    EXPECT_EQ(r.error().to_string(), "The database encountered unreachable logic: internal error: entered unreachable code");
  }
}

TEST_F(StatementCompute, PlainValuesAreComputedWithFuturesOn) {
  // A plain value in the last place is its block's value, so this future computes to 1.
  const Value future(Future{Block({Entry(num(1))})});
  // Computed on its own (futures off) a future is itself ...
  const auto itself = eval(future);
  ASSERT_TRUE(itself.has_value());
  EXPECT_EQ(*itself, future);
  // ... but as a statement its block runs.
  const auto computed = run(Statement(future));
  ASSERT_TRUE(computed.has_value()) << shown(computed);
  EXPECT_EQ(*computed, num(1));
  // The dispatch turns futures on in options of its own; if the flag leaked into the caller's,
  // later values would compute futures that should stay as they are.
  EXPECT_FALSE(opt_.futures()) << "the caller's options are left alone";

  // An ordinary expression takes the same branch, and having futures on must not change it: 1 + 2
  // is still 3.
  const auto plain = run(Statement(test::bin(num(1), Operator(Operator::Add{}), num(2))));
  ASSERT_TRUE(plain.has_value()) << shown(plain);
  EXPECT_EQ(*plain, num(3));
}

TEST_F(StatementCompute, LiveAndKillReachTheirComputes) {
  // Their first check: these options do not allow live queries.
  for (const Statement& s : {Statement(KillStatement{}), Statement(LiveStatement{})}) {
    // Both statements are default constructed; the refusal has to come before their contents
    // matter.
    const auto r = run(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Unable to perform the realtime query");
  }
}

TEST_F(StatementCompute, DataStatementsReachTheirComputes) {
  // Their first step is the selection check; none is selected here.
  for (const Statement& s : {Statement(CreateStatement{}), Statement(DeleteStatement{}), Statement(SelectStatement{}),
                             Statement(UpdateStatement{}), Statement(InsertStatement{}), Statement(RelateStatement{})}) {
    const auto r = run(s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Specify a namespace to use");
  }
}

// IF without a branch that holds, RETURN of NONE and FOR over NONE need no selection.
TEST_F(StatementCompute, FlowStatementsReachTheirComputes) {
  // With no branch to take and no ELSE, IF gives NONE, which is what a default Value is.
  const auto none_if = run(Statement(IfelseStatement{}));
  ASSERT_TRUE(none_if.has_value()) << shown(none_if);
  EXPECT_EQ(*none_if, Value());
  const auto none_return = run(Statement(OutputStatement{}));
  ASSERT_TRUE(none_return.has_value()) << shown(none_return);
  EXPECT_EQ(*none_return, Value());
  // FOR is the odd one of the three: NONE cannot be looped over, so the proof that its compute ran
  // is an error that prints the value it was given.
  const auto loop = run(Statement(ForeachStatement{}));
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error().to_string(), "Can not execute statement using value 'NONE'");
}

TEST_F(StatementCompute, SetRefusesTheSessionNames) {
  for (const char* name : {"auth", "scope", "token", "session"}) {
    SCOPED_TRACE(name);
    // The value is never computed: its own failure does not show.
    const auto r = run(Statement(SetStatement{name, failing()}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), std::string("'") + name + "' is a protected variable and cannot be set");
  }
  // Near misses of the protected names, by case (AUTH), by extra letters (sessions) and by missing
  // ones (tok): the match is exact, so all of them can be set.
  for (const char* name : {"Session", "AUTH", "authority", "sessions", "tok", "scop", "x"}) {
    SCOPED_TRACE(name);
    const auto ok = run(Statement(SetStatement{name, num(4)}));
    ASSERT_TRUE(ok.has_value()) << shown(ok);
    EXPECT_EQ(*ok, num(4));
    // The failing value shows the order from the other side: once the name passes, the value is
    // computed and its error comes through unchanged.
    const auto computed = run(Statement(SetStatement{name, failing()}));
    ASSERT_FALSE(computed.has_value());
    EXPECT_EQ(computed.error().name(), "InvalidModel") << "the value's own error";
  }
  // The loop ended by computing x as 4, yet the context has no x. In a block it is entry_compute
  // that stores the value, not the compute of the statement.
  EXPECT_EQ(ctx_.value("x"), nullptr) << "computing a LET stores nothing";
}

TEST_F(StatementCompute, ThrowFailsWithTheRawText) {
  Object obj;
  obj.entries.emplace("a", num(1));
  // A string is thrown without its quotes, other values as they display. The last case is an
  // expression, computed before it is printed: 'a' + 'b' gives ab.
  const std::vector<std::pair<Value, std::string>> cases = {
      {str("boom"), "An error occurred: boom"},
      {num(42), "An error occurred: 42"},
      {Value(obj), "An error occurred: { a: 1 }"},
      {test::bin(str("a"), Operator(Operator::Add{}), str("b")), "An error occurred: ab"},
  };
  for (const auto& [v, text] : cases) {
    SCOPED_TRACE(text);
    const auto r = run(Statement(ThrowStatement{v}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), EngineErrorKind::Thrown);
    EXPECT_EQ(r.error().to_string(), text);
  }
  // When the value itself fails there is nothing to throw, so its own error replaces Thrown.
  const auto failed = run(Statement(ThrowStatement{failing()}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().name(), "InvalidModel");
}

TEST_F(StatementCompute, SleepIsCappedByTheDeadline) {
  // SLEEP checks permission before it waits; these options get past that check so the wait can be
  // tested.
  const dbs::Options opt = open_opt();
  {
    // Durations are seconds, then nanoseconds: {0, 0} is no wait, {3600, 0} the hour and {0,
    // 20'000'000} the 20 ms below.
    const auto r = run(Statement(SleepStatement{{0, 0}}), ctx_, opt);
    ASSERT_TRUE(r.has_value()) << shown(r);
    EXPECT_EQ(*r, Value());
  }
  {
    // An hour asked, 20 ms left: it returns with the deadline (a test that hangs here failed).
    dbs::Context ctx = dbs::Context::new_child(ctx_);
    // The deadline goes on a child context, so ctx_ stays without one for the blocks that follow.
    ASSERT_TRUE(ctx.add_timeout({0, 20'000'000}).has_value());
    const auto r = run(Statement(SleepStatement{{3600, 0}}), ctx, opt);
    // Running out of time is no error to SLEEP, which still gives NONE; applying TIMEOUT is the
    // executor's part.
    ASSERT_TRUE(r.has_value()) << shown(r);
    EXPECT_EQ(*r, Value());
    // Shows that the sleep lasted until the deadline instead of returning at once.
    EXPECT_TRUE(ctx.is_timedout());
  }
  {
    // A deadline already passed: no wait at all.
    dbs::Context ctx = dbs::Context::new_child(ctx_);
    ASSERT_TRUE(ctx.add_timeout({0, 0}).has_value());
    const auto r = run(Statement(SleepStatement{{3600, 0}}), ctx, opt);
    ASSERT_TRUE(r.has_value()) << shown(r);
  }
  {
    // A cancelled query does not sleep on.
    dbs::Context ctx = dbs::Context::new_child(ctx_);
    ctx.add_cancel().cancel();
    const auto r = run(Statement(SleepStatement{{3600, 0}}), ctx, opt);
    // Unlike a passed deadline, a cancellation makes the statement fail.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), EngineErrorKind::QueryCancelled);
  }
}

TEST_F(StatementCompute, SleepNeedsTheRightToEditTablesAtRoot) {
  // The anonymous actor with authentication on is refused, before any wait.
  const auto r = run(Statement(SleepStatement{{3600, 0}}), ctx_, dbs::Options());
  // The hour asked for matters: a permission check made after the wait would show as a hang.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), EngineErrorKind::IamError);
}

TEST(OnlyOutput, SingleResultRule) {
  const Value one = Value(Array{{num(1)}});
  const Value two = Value(Array{{num(1), num(2)}});
  const Value none = Value(Array{});
  struct Case {
    const char* name;
    Value result;
    bool only;
    OnlyRule rule;
    std::optional<Value> expected;  // nothing: SingleOnlyOutput
  };
  // The two rules differ on the empty array alone: ExactlyOne fails, AtMostOne gives NONE. Under
  // ONLY, [1] is unwrapped to 1 and [1, 2] fails by either rule, while 5, not being an array,
  // passes through.
  const std::vector<Case> cases = {
      {"without ONLY", two, false, OnlyRule::ExactlyOne, two},
      {"one element", one, true, OnlyRule::ExactlyOne, num(1)},
      {"one element, SELECT", one, true, OnlyRule::AtMostOne, num(1)},
      {"two elements", two, true, OnlyRule::ExactlyOne, std::nullopt},
      {"two elements, SELECT", two, true, OnlyRule::AtMostOne, std::nullopt},
      {"empty", none, true, OnlyRule::ExactlyOne, std::nullopt},
      {"empty, SELECT", none, true, OnlyRule::AtMostOne, Value()},
      {"not an array", num(5), true, OnlyRule::ExactlyOne, num(5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = only_output(c.result, c.only, c.rule);
    // An expected NONE is a set optional holding Value(), so it is not mistaken for the nullopt
    // that stands for failure.
    if (c.expected) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, *c.expected);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().to_string(), "Expected a single result output when using the ONLY keyword");
    }
  }
}

}  // namespace engine_eval_statement_compute_test
}  // namespace tolvane::eval
