// The prefix forms: unary operators, <future> blocks and casts, and the explanation probes.
#include "engine/syn/expr/prefix.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/explanations.h"

namespace tolvane::syn {
namespace engine_syn_expr_prefix_test {

// Blanks and comments are skipped on both sides of the sign, so " -  x" leaves just "x".
TEST(Prefix, UnaryOperators) {
  struct Row {
    std::string text;
    bool neg;
    std::string rest;
  };
  for (const Row& r : {Row{"-5", true, "5"}, Row{"!x", false, "x"}, Row{" -  x", true, "x"}, Row{"/* c */! y", false, "y"}}) {
    auto op = unary_operator(r.text);
    ASSERT_TRUE(op.has_value()) << r.text;
    EXPECT_EQ(op->value, r.neg ? sql::Operator(sql::Operator::Neg{}) : sql::Operator(sql::Operator::Not{})) << r.text;
    EXPECT_EQ(op->rest, r.rest);
  }
  const std::string plus = " +5";
  auto none = unary_operator(plus);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().is_recoverable());
  // The error stands on the "+", one past the start, because the blank is skipped before a sign is
  // looked for.
  EXPECT_EQ(none.error().error.position().data(), plus.data() + 1);
}

// Blanks may stand inside the angle brackets, and a lone ";" in the braces adds no entry, so both
// texts give an empty block.
TEST(Prefix, FutureBlocks) {
  for (const char* t : {"<future>{}", "< future > { ; }x"}) {
    const std::string text = t;
    auto r = future_literal(text);
    ASSERT_TRUE(r.has_value()) << text;
    const auto* f = std::get_if<Box<sql::Future>>(&r->value.variant());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE((*f)->value.entries.empty());
  }
  // Letter case counts: <Future> is no future (the cast form gets it).
  auto upper = future_literal("<Future> {}");
  ASSERT_FALSE(upper.has_value());
  EXPECT_TRUE(upper.error().is_recoverable());
  // Past the word every miss is a failure.
  const std::string no_block = "<future> 1";
  auto r1 = future_literal(no_block);
  ASSERT_FALSE(r1.has_value());
  EXPECT_TRUE(r1.error().is_failure());
  const std::string no_gt = "<future { RETURN 1 }";
  auto r2 = future_literal(no_gt);
  ASSERT_FALSE(r2.has_value());
  EXPECT_TRUE(r2.error().is_failure());
  const auto* u = r2.error().error.get_if<ParseError::UnclosedDelimiter>();
  ASSERT_NE(u, nullptr);
  // opened has to point into the text that was passed in, at its "<"; comparing addresses shows
  // that, where comparing characters would not.
  EXPECT_EQ(u->opened.data(), no_gt.data());
}

TEST(Prefix, CastNeedsAKindRightAfterTheAngle) {
  auto ok = cast_literal("<int> \"5\"");
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->rest.empty());
  auto r = cast_literal("<nokind> \"5\"");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());  // a "<" without a kind that reads is a failure
  // Without a "<" nothing has been committed, so other rules may still read the text.
  auto not_cast = cast_literal("5");
  ASSERT_FALSE(not_cast.has_value());
  EXPECT_TRUE(not_cast.error().is_recoverable());
}

// The probes look at the start of their text. "<-x" and "->x" leave "x", a bare "-" is no graph,
// one dot is no flatten, and "SCOP" falls a letter short of the word.
TEST(Prefix, ExplanationProbes) {
  EXPECT_TRUE(graph_ahead("<->x").has_value());
  EXPECT_EQ(graph_ahead("<-x")->rest, "x");
  EXPECT_EQ(graph_ahead("->x")->rest, "x");
  EXPECT_FALSE(graph_ahead("-x").has_value());
  EXPECT_TRUE(flatten_ahead("..").has_value());
  EXPECT_FALSE(flatten_ahead(".").has_value());
  EXPECT_TRUE(dollar_ahead("$").has_value());
  EXPECT_TRUE(scope_ahead("scope x").has_value());
  EXPECT_FALSE(scope_ahead("SCOP").has_value());

  // text has to outlive the error, which keeps a view into it.
  const std::string text = "a->b";
  Outcome<Unit> e = recoverable(ParseError::Expectation{Input(text).substr(1), "a idiom"});
  // graph_ahead succeeds on "->b", where the error stands, so the plain Expectation is replaced by
  // an ExpectationHint that carries the extra sentence.
  auto r = with_explanation(std::move(e), graph_ahead, kNoGraphsLocal);
  const auto* h = r.error().error.get_if<ParseError::ExpectationHint>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->hint, "graphs are not allowed in a local idioms.");
}

}  // namespace engine_syn_expr_prefix_test
}  // namespace tolvane::syn
