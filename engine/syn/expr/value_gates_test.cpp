#include "engine/syn/expr/value_gates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/text/debug.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/literal/range_literal.h"

namespace tolvane::syn {
namespace engine_syn_expr_value_gates_test {

// The outcome in one line: severity and error, or the value and what is left.
std::string outcome_text(const Outcome<sql::Value>& r, Input whole) {
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + r.error().error.debug();
  return "ok " + sql::debug(r->value) + " | " + std::to_string(whole.size() - r->rest.size());
}

// Every rule of the operand's choice, with its gate and with none.
std::vector<GatedRule> rules(bool gated) {
  std::vector<GatedRule> out = {
      {future_value, chevron_start},     {cast_value, chevron_start},         {callable_value, callable_start},
      {gated_geometry_value, any_start}, {gated_subquery_value, any_start},   {datetime_value, datetime_start},
      {duration_value, duration_start},  {uuid_value, uuid_start},            {number_value, number_start},
      {expression_value, unary_start},   {object_value, brace_start},         {array_value, bracket_start},
      {block_value, brace_start},        {param_value, param_start},          {regex_value, regex_start},
      {mock_value, mock_start},          {edges_value, edges_start},          {range_value, range_start},
      {thing_value, thing_start},        {table_value, table_start},          {strand_value, strand_start},
      {idiom_value, any_start},
  };
  if (!gated) {
    for (GatedRule& r : out) r.may_start = any_start;
  }
  return out;
}

// Passing over the rules a gate shuts gives what trying each in turn gives: the value, the rest,
// the error and its severity, at the start of each text and of each of its suffixes, and with no
// room left for a nesting level.
TEST(ValueGates, SameOutcomeAsEveryRuleInTurn) {
  const std::vector<std::string> texts = {
      "abc", "abc.def[0]", "a->b", "count()", "math::sum(x)", "fn::f(1)", "ml::m<1.0.0>(2)", "1", "1.5e3",
      "1e", "NaN", "-1", "!x", "1h30m", "d'2024-01-01T00:00:00Z'", "u'8e8d5ce8-6a06-4cbb-8b4a-4a21b1b1b1b1'",
      "'text'", "s'x'", "\"x\"", "r'a:b'", "$p", "$", "/a.b/", "|t:3|", "|t:1..3|", "person:one",
      "person:one->likes", "person:1..5", "t:a..b", "t:a>..", "t:rand()", "t:12knn<3>", "t:`x y`",
      "`a b`", "\u27e8x\u27e9:1", "{ a: 1 }", "{ type: 'Point', coordinates: [1, 2] }", "(1, 2)",
      "(SELECT * FROM t)", "(1 + 2)", "IF a THEN b END", "RETURN 1", "[1, 2]", "<future> { 1 }", "<int> 1",
      "<", "{", "(", "@@", "  x", "/* c */ x", "-- c\nx", "#c\nx", "\u00d7", "\u212Ann<2>", "selected", "nullx",
  };
  for (const std::string& text : texts) {
    for (std::size_t at = 0; at <= text.size(); ++at) {
      const Input in = Input(text).substr(at);
      for (const std::uint8_t depth : {std::uint8_t{0}, static_cast<std::uint8_t>(parse_depth_limit() - kDepthWeight),
                                       parse_depth_limit()}) {
        std::string gated, every;
        {
          ParseSession session(text);
          parse_depth_set(depth);
          gated = outcome_text(first_that_may_start(in, rules(true)), in);
        }
        {
          ParseSession session(text);
          parse_depth_set(depth);
          every = outcome_text(first_that_may_start(in, rules(false)), in);
        }
        EXPECT_EQ(gated, every) << "on " << in << " at depth " << int{depth};
      }
    }
  }
}

}  // namespace engine_syn_expr_value_gates_test
}  // namespace tolvane::syn
