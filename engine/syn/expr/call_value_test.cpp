/*
 * Runs tables of expression texts through callable_value and compares one rendered string per
 * case. On success that string holds the tree, " | " and the text left unread; on error it starts
 * with "rec" where another reading may still be tried, or "fail" where the parse is over. The
 * expected column therefore checks the point of commitment as well as the error's position. Two
 * tests parse once more and look into the syntax tree, for details the rendering cannot settle.
 */
#include "engine/syn/expr/call_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/function.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/session.h"
#include "testing/expression_tree.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_expr_call_value_test {

struct Case {
  std::string text;
  std::string expected;
};

// Each case gets its own session, which stays open while the text is parsed and rendered. A
// mismatch does not stop the loop, and the text printed after it tells which row failed.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ParseSession session(c.text);
    EXPECT_EQ(test::read_as(c.text, callable_value(c.text)), c.expected) << c.text;
  }
}

TEST(CallValue, BuiltinCalls) {
  // Names match in any case and come out in lower case. The space in "string::len ('abc')" is
  // column 12, right after the 11 characters of the name, and the miss is still recoverable; once
  // "(" is read, errors are final. A constant stops before "(", so "(1)" is left over.
  run({
      {"string::len('abc')", "Function string::len('abc') | "},
      {"STRING::LEN('abc')", "Function string::len('abc') | "},
      {"math::PI", "Constant math::PI | "},
      {"math::PI(1)", "Constant math::PI | (1)"},
      {"time::now()", "Function time::now() | "},
      {"array::len([1,2],)", "Function array::len([1, 2]) | "},
      {"count()", "Function count() | "},
      {"string::len ('abc')", "rec Failed to parse query at line 1 column 12 expected function arguments"},
      {"string::len(1 2)", "fail Missing closing delimiter at line 1 column 15"},
      {"string::len(,)", "fail Failed to parse query at line 1 column 13 expected function arguments"},
      {"array::sort::nosuch()", "fail Path is not a member of array::sort at line 1 column 14"},
      {"array", "rec Failed to parse query at line 1 column 1"},
  });
}

// The text form of a byte string is the decoder call it looks like, as is every other spelling:
// it computes to the bytes when it runs, named and capability-checked as a call.
TEST(CallValue, TheTextFormOfAByteStringIsTheDecoderCall) {
  // Quote style, spacing and letter case all lead to the same tree. The argument is not decoded or
  // counted while parsing: a parameter or a second argument is accepted here.
  run({
      {"encoding::base64::decode(\"AAEC\")", "Function encoding::base64::decode('AAEC') | "},
      {"encoding::base64::decode(\"/w\")", "Function encoding::base64::decode('/w') | "},
      {"encoding::base64::decode(\"\")", "Function encoding::base64::decode('') | "},
      {"encoding::base64::decode('/w')", "Function encoding::base64::decode('/w') | "},
      {"encoding::base64::decode( \"AAEC\")", "Function encoding::base64::decode('AAEC') | "},
      {"ENCODING::BASE64::DECODE(\"AAEC\")", "Function encoding::base64::decode('AAEC') | "},
      {"encoding::base64::decode(\"AQ==\")", "Function encoding::base64::decode('AQ==') | "},
      {"encoding::base64::decode($t)", "Function encoding::base64::decode($t) | "},
      {"encoding::base64::decode(\"AAEC\", 1)", "Function encoding::base64::decode('AAEC', 1) | "},
  });
}

TEST(CallValue, CustomAndScriptFunctions) {
  // Column 10 of "fn::greet" is the end of the text, where "(" is missing. "functions" fails at
  // column 9 because the parser commits after the eight letters of "function", so the longer word
  // is not tried as a name.
  run({
      {"fn::greet('a', 1)", "Function fn::greet('a', 1) | "},
      {"fn::user::greet ()", "Function fn::user::greet() | "},
      {"fn::greet", "fail Failed to parse query at line 1 column 10 expected function arguments"},
      {"fn::", "fail Failed to parse query at line 1 column 5"},
      {"fn::greet(1", "fail Missing closing delimiter at line 1 column 12"},
      {"FN::greet()", "rec Failed to parse query at line 1 column 1"},
      {"function() { return 1; }", "Function function() { return 1; } | "},
      {"function($a) {}", "Function function($a) {} | "},
      {"function ($a, $b) { return $a + $b; } + 1", "Function function($a, $b) { return $a + $b; } |  + 1"},
      {"functions", "fail Failed to parse query at line 1 column 9"},
      {"function()", "fail Failed to parse query at line 1 column 11"},
      {"function() { return 1;", "fail Failed to parse query at line 1 column 23"},
  });
  // The script text is kept between the braces as written.
  auto r = callable_value("function() { return 1; }");
  // ASSERT leaves the test on a failed parse, before the next line reads a value that would not
  // exist.
  ASSERT_TRUE(r.has_value());
  const auto& fn = *std::get<Box<sql::Function>>(r->value.variant());
  EXPECT_EQ(std::get<sql::Function::Script>(fn).source.value, " return 1; ");
}

TEST(CallValue, ModelCalls) {
  // Every miss after "ml::" is a failure. In "ml::m<1.2>(1)" the version starts at column 7 and
  // its third number is missed at the ">" in column 10. Spaces inside the chevrons and a trailing
  // comma are accepted and dropped.
  run({
      {"ml::classify<1.0.2>($x)", "Model ml::classify<1.0.2>($x) | "},
      {"ml::m< 1.2.3 >(1, 2,)", "Model ml::m<1.2.3>(1,2) | "},
      {"ml::m<-1.2.3>(1)", "Model ml::m<-1.2.3>(1) | "},
      {"ml::a::b<1.2.3>(1)", "Model ml::a::b<1.2.3>(1) | "},
      {"ml::m<1.2>(1)", "fail Failed to parse query at line 1 column 10 expected a version"},
      {"ml::m(1)", "fail Failed to parse query at line 1 column 6 expected a version"},
      {"ml::m<x.2.3>(1)", "fail Failed to parse query at line 1 column 7 expected a version"},
      {"ml::m<1.2.3(1)", "fail Missing closing delimiter at line 1 column 12"},
      {"ml::m<1.2.3>()", "fail Failed to parse query at line 1 column 14 expected model arguments"},
      {"ml::m<1.2.3> (1)", "fail Failed to parse query at line 1 column 13 expected model arguments"},
      {"ml::m<1.2.3>(1 2)", "fail Missing closing delimiter at line 1 column 16"},
      {"ml::m<1.2.3>(1, 2", "fail Missing closing delimiter at line 1 column 18"},
  });
  auto r = callable_value("ml::m<-1.2.3>(1)");
  ASSERT_TRUE(r.has_value());
  const auto& m = *std::get<Box<sql::Model>>(r->value.variant());
  // The stored name has no "ml::" although the rendering shows it, and the version keeps its minus
  // sign.
  EXPECT_EQ(m.name, "m");
  EXPECT_EQ(m.version, "-1.2.3");
  EXPECT_EQ(m.args.size(), 1u);
}

}  // namespace engine_syn_expr_call_value_test
}  // namespace tolvane::syn
