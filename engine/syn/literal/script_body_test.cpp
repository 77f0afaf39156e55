// Script bodies and argument lists: input -> outcome.
#include "engine/syn/literal/script_body.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/value/value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/literal/number_literal.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_script_body_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// The column counts from 1 and marks where the closing character was looked for, not the "(": in
// "(1 2)" that is the 2 at column 4, in "(1" it is the end of input at column 3.
std::string unclosed_at(int column) { return "fail Missing closing delimiter at line 1 column " + std::to_string(column); }

TEST(ScriptBody, Table) {
  run_table("script_body", script_body,
            {
                {"}", R"(ok "" | })"},
                {"", R"(ok "" | )"},
                {"return a + b;}", R"(ok "return a + b;" | })"},
                {"if (x) { return 1; } return 2; } rest", R"(ok "if (x) { return 1; } return 2; " | } rest)"},
                {"return \"}\"; }", R"(ok "return \"}\"; " | })"},
                {"return '}'; }", R"(ok "return '}'; " | })"},
                {"return `}`; }", R"(ok "return `}`; " | })"},
                {"return 'a\\'}'; }", R"(ok "return 'a\\'}'; " | })"},
                {"/* } */ x }", R"(ok "/* } */ x " | })"},
                {"x // }\n y }", R"(ok "x // }\n y " | })"},
                {"return a / b; }", R"(ok "return a / b; " | })"},
                {"a -- }", R"(ok "a -- " | })"},
                {"a # }", R"(ok "a # " | })"},
                {"x { y", R"(ok "x " | { y)"},
                {"x { { } y", R"(ok "x " | { { } y)"},
                {"x 'open }", R"(ok "x " | 'open })"},
                {"x /* open }", R"(ok "x /* open " | })"},
                {"a.replace(/}/, '') }", R"(ok "a.replace(/" | }/, '') })"},
            });
}

TEST(ScriptBody, NestedBracesAreBoundedByTheDepthLimit) {
  // The depth count outlives a single rule call, so the test starts it from zero.
  parse_depth_reset();
  std::string ok(20, '{');
  ok += std::string(20, '}');
  ok += "}";
  auto r = script_body(ok);
  ASSERT_TRUE(r.has_value());
  // Twenty of the 21 closing braces pair up with the opening ones; the last ends the body and is
  // left unread.
  EXPECT_EQ(r->rest, "}");
  EXPECT_EQ(parse_depth(), 0);

  // The braces balance, with one more "}" to end the body, so the depth is the one thing that can
  // be refused.
  const std::string deep = std::string(100, '{') + std::string(101, '}');
  auto d = script_body(deep);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().error.kind(), ParseErrorKind::DepthLimit);
  // The levels already entered must be given back on the error path too, or later parses would
  // start with less room.
  EXPECT_EQ(parse_depth(), 0);
}

// A bare number rule stands in for expressions, so the table tests just the list's own delimiters
// and commas.
Outcome<sql::Value> number_value(Input in) {
  auto [rest, n] = PARSE(number_literal(in));
  return success(rest, sql::Value(n));
}

Outcome<std::vector<sql::Value>> arguments(Input in) { return argument_list_of(in, ')', number_value); }

// Without a "(" the miss is recoverable, and leading space counts as such a miss. Once "(" is
// read, a missing value is final at its own column: in "(1,,)" that is the second comma, column 4.
TEST(ArgumentList, Table) {
  run_table("argument_list", arguments,
            {
                {"()", "ok [] | "},
                {"( )", "ok [] | "},
                {"(1)", "ok [int 1] | "},
                {"(1, 2)", "ok [int 1, int 2] | "},
                {"(1, 2,)", "ok [int 1, int 2] | "},
                {"( 1 , 2 , ) x", "ok [int 1, int 2] |  x"},
                {"(1 2)", unclosed_at(4)},
                {"(1", unclosed_at(3)},
                {"(,)", fail_at(2)},
                {"(1,,)", fail_at(4)},
                {"(x)", fail_at(2)},
                {"x", rec_at(1)},
                {" ()", rec_at(1)},
            });
}

TEST(ArgumentList, TheGrammarRuleReadsExpressions) {
  EXPECT_TRUE(argument_list("()", ')').has_value());
  EXPECT_TRUE(argument_list("(,)", ')').error().is_failure());
}

}  // namespace engine_syn_literal_script_body_test
}  // namespace tolvane::syn
