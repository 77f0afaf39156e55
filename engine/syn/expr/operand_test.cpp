/*
 * Checks how operands, SELECT sources, statement targets and JSON values settle text that several
 * rules could read. Each table case is compared as one string holding the variant, its text form
 * and the unread rest, and the nesting depth must be back at zero afterwards. The last test sets
 * the depth counter by hand to show exactly where the limit refuses a text.
 */
#include "engine/syn/expr/operand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "testing/expression_tree.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_expr_operand_test {

struct Case {
  std::string text;
  std::string expected;  // variant, text form, rest
};

// Reads each text with f in a session of its own; rule only names the reader in the messages of
// failed checks.
void run(const char* rule, Outcome<sql::Value> (*f)(Input), const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ParseSession session(c.text);
    EXPECT_EQ(test::read_as(c.text, f(c.text)), c.expected) << rule << " on " << c.text;
    // Each level entered must be left again, on the error path too; a level kept by one reader
    // would shrink the room for whatever is read next.
    EXPECT_EQ(parse_depth(), 0) << rule << " on " << c.text;
  }
}

// "<Future> { }" shows two rules at work: the future rule misses on letter case and stays
// recoverable, then the cast rule takes the "<", finds no kind at column 2 and fails for good.
TEST(Operand, OrderSettlesAmbiguousText) {
  run("operand", operand,
      {
          // keywords only as whole words
          {"NONE", "None NONE | "},
          {"none", "None NONE | "},
          {"NoNe", "None NONE | "},
          {"NULL)", "Null NULL | )"},
          {"NULL;", "Null NULL | ;"},
          {"true)", "Bool true | )"},
          {"true+1", "Bool true | +1"},
          {"FALSE ", "Bool false |  "},
          {"nonexistent", "Idiom nonexistent | "},
          {"NULLS", "Idiom NULLS | "},
          {"trueish", "Idiom trueish | "},
          // names, record ids, ranges, edges
          {"person", "Idiom person | "},
          {"person:diror", "Thing person:diror | "},
          {"person:1..5", "Range person:1..5 | "},
          {"person:diror->likes", "Edges person:diror->likes | "},
          {"1:2", "Thing \u27E81\u27E9:2 | "},
          // quoted text is tried as its typed forms first
          {"'2024-01-01T00:00:00Z'", "Datetime '2024-01-01T00:00:00Z' | "},
          {"'person:diror'", "Thing person:diror | "},
          {"'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11'", "Uuid 'e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11' | "},
          {"'hello'", "Strand 'hello' | "},
          // durations before numbers, numbers before unary expressions
          {"1h", "Duration 1h | "},
          {"1", "Number 1 | "},
          {"-1", "Number -1 | "},
          {"1.5", "Number 1.5f | "},
          {"NaN", "Number NaN | "},
          {"nan", "Idiom nan | "},
          {"!$x", "Expression !$x | "},
          {"- $x", "Expression -$x | "},
          // braces and brackets
          {"{}", "Object {  } | "},
          {"{ a: 1 }", "Object { a: 1 } | "},
          {"{}", "Object {  } | "},
          {"[1, 2]", "Array [1, 2] | "},
          {"(1, 2)", "Geometry (1, 2) | "},
          {"(1 + 2)", "Subquery sub(1 + 2) | "},
          // prefixes in angle brackets
          {"<future> { }", "Future <future> {} | "},
          {"<int> '1'", "Cast <int> '1' | "},
          {"<Future> { }", "fail Failed to parse query at line 1 column 2"},
          // the rest
          {"$x", "Param $x | "},
          {"/a.c/", "Regex /a.c/ | "},
          {"|person:10|", "Mock |person:10| | "},
          {"math::PI", "Constant math::PI | "},
          {"string::len('a')", "Function string::len('a') | "},
          {"fn::greet(1)", "Function fn::greet(1) | "},
          {"ml::m<1.0.2>(1)", "Model ml::m<1.0.2>(1) | "},
          {"IF $a THEN 1 END", "Subquery IF $a THEN 1 END | "},
          {"", "rec Failed to parse query at line 1 column 1 expected an identifier"},
      });
}

// Names that begin like a statement word, a built-in or a keyword form, and the first bytes the
// alternatives are passed over on: each reads as the first alternative that takes it would.
TEST(Operand, PassedOverAlternativesLeaveTheSameOutcome) {
  // Where "select, x" falls back to a plain name, "select x" is already being read as a statement
  // and fails at the end of its eight characters. "functions" fails at column 9 too, right after
  // the letters of "function". "NaNo" leaves its "o", since NaN is not held to whole words as NONE
  // and NULL are.
  run("operand", operand,
      {
          {"select, x", "Idiom select | , x"},
          {"select x", "fail Failed to parse query at line 1 column 9"},
          {"ifx", "Idiom ifx | "},
          {"if x", "Idiom if |  x"},
          {"(1)", "Subquery sub(1) | "},
          {"functions", "fail Failed to parse query at line 1 column 9"},
          {"fn", "Idiom fn | "},
          {"counter", "Idiom counter | "},
          {"count", "Idiom count | "},
          {"math::pi", "Constant math::PI | "},
          {"NaNo", "Number NaN | o"},
          {"age > 18", "Idiom age |  > 18"},
          {"age\t;", "Idiom age | \t;"},
          {"age->likes", "Idiom age->likes | "},
          {"age.b", "Idiom age.b | "},
          {"`a b` ", "Idiom `a b` |  "},
          {"\u27E8a\u27E9 ", "Idiom a |  "},
          {"$x ", "Param $x |  "},
          {"'x' ", "Strand 'x' |  "},
          {"!x", "Expression !x | "},
          {"'person' ", "Strand 'person' |  "},
          {"'person:1'", "Thing person:1 | "},
          {"'`a b`:1'", "Thing \u27E8a b\u27E9:1 | "},
          {"'12'", "Strand '12' | "},
          {"\"a:b\"", "Thing a:b | "},
      });
}

// "$x.y" is one path that starts with a parameter. "person:1->likes->post.name" also becomes one
// path, although "person:diror->likes" alone stays an Edges value.
TEST(Operand, PathsAndContinuations) {
  run("operand", operand,
      {
          {"person.name", "Idiom person.name | "},
          {"a[0]", "Idiom a[0] | "},
          {"$x.y", "Idiom $x.y | "},
          {"person:1->likes->post.name", "Idiom person:1->likes->post.name | "},
          {"->likes", "Idiom ->likes | "},
          // Values that lead no path leave a following "." to the caller.
          {"'a'.b", "Strand 'a' | .b"},
          {"(1, 2).x", "Geometry (1, 2) | .x"},
      });
}

TEST(Operand, DepthLimitBoundsNesting) {
  std::string deep;
  // Each "(" leads to another nested read, so 40 of them have to use up the depth limit before the
  // "1" is reached. A much higher limit would need a longer text here, or the read would succeed
  // and the test fail.
  for (int i = 0; i < 40; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 40; ++i) deep += ")";
  ParseSession session(deep);
  auto r = operand(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit);
  EXPECT_EQ(parse_depth(), 0);
}

// "-1" is an Expression here but a Number for operand, because the unary form is tried first. In
// "person + 1 * 2" the right side arrives as 1 * 2 and stays whole, since + binds looser.
// Backquotes turn "null" into a table name, and an operator with nothing after it fails at column
// 9, the end of the text.
TEST(SelectTarget, TablesKeywordsAndExpressions) {
  run("select_from_target", select_from_target,
      {
          {"person", "Table person | "},
          {"person WHERE x", "Table person |  WHERE x"},
          {"nullable", "Table nullable | "},
          {"NULL", "Null NULL | "},
          {"NONE,", "None NONE | ,"},
          {"`null`", "Table null | "},
          {"-1", "Expression -1 | "},
          {"person:1", "Thing person:1 | "},
          {"person > 5", "Expression (person > 5) | "},
          {"person + 1 * 2", "Expression (person + (1 * 2)) | "},
          {"$x", "Param $x | "},
          {"'person:1'", "Thing person:1 | "},
          {"'hello'", "Strand 'hello' | "},
          {"123", "Number 123 | "},
          {"person +", "fail Failed to parse query at line 1 column 9 expected an identifier"},
      });
  // A table on the left of an operator is a field of the record.
  auto r = select_from_target("person > 5");
  // Printed, a table and a one-part path both read "person", so the cases above cannot tell them
  // apart; the left side is taken out of the boxed expression and its variant checked.
  ASSERT_TRUE(r.has_value());
  const auto& e = std::get<sql::Expression::Binary>(*std::get<Box<sql::Expression>>(r->value.variant()));
  EXPECT_EQ(test::variant_name(e.l), "Idiom");
  EXPECT_EQ(e.l, sql::Value(sql::idiom_from_name("person")));
}

// Digits make a table name here, where operand reads a number; quoted text and arrays are refused
// recoverably.
TEST(StatementTarget, NarrowList) {
  run("statement_target", statement_target,
      {
          {"person", "Table person | "},
          {"person:diror", "Thing person:diror | "},
          {"$x", "Param $x | "},
          {"123", "Table `123` | "},
          {"person:1..5", "Range person:1..5 | "},
          {"fn::pick()", "Function fn::pick() | "},
          {"(1)", "Subquery sub(1) | "},
          {"'hello'", "rec Failed to parse query at line 1 column 1 expected a table name"},
          {"[1]", "rec Failed to parse query at line 1 column 1 expected a table name"},
      });
}

// Words are matched without a word boundary, so "truex" gives true and leaves "x", while operand
// reads "trueish" as a name. Blanks after a value are consumed: "1 + 1" leaves "+ 1". An object
// shaped like a point becomes a Geometry.
TEST(JsonValue, RestrictedValues) {
  run("json_value", json_value,
      {
          {"NULL", "Null NULL | "},
          {"Null", "Null NULL | "},
          {"null", "Null NULL | "},
          {"truex", "Bool true | x"},
          {"NaN", "Number NaN | "},
          {"1 + 1", "Number 1 | + 1"},
          {"person:diror", "Thing person:diror | "},
          {"'person:diror'", "Thing person:diror | "},
          {"'2024-01-01T00:00:00Z' ", "Datetime '2024-01-01T00:00:00Z' | "},
          {"{ \"a\": [1, true, null] }", "Object { a: [1, true, NULL] } | "},
          {"[1, 'x', ]", "Array [1, 'x'] | "},
          {"{ type: 'Point', coordinates: [1, 2] }", "Geometry (1, 2) | "},
          {"$x", "rec Failed to parse query at line 1 column 1 expected a strand"},
          {"a.b", "rec Failed to parse query at line 1 column 1 expected a strand"},
      });
  // The blank after the closing brace must not make the read fail.
  auto whole = parse_json("{ \"a\": 1, \"b\": [null, \"x\"] } ");
  ASSERT_TRUE(whole.has_value());
}

// The alternatives an operand passes over by its first byte include two that enter a nesting level
// before reading: with room for the operand's own level only, any operand still ends in the
// depth failure, and with room for one more the same texts read (those that hold no operand of
// their own).
TEST(Operand, LevelAfterTheOperandsOwnStillDecidesAtTheLimit) {
  const unsigned limit = parse_depth_limit();
  // Two weights are subtracted from the limit below; with a smaller limit the unsigned difference
  // would wrap.
  ASSERT_GE(limit, 2u * kDepthWeight);
  for (const std::string text : {"abc", "1", "'text'", "$p", "person:one", "-1", "[1]"}) {
    {
      ParseSession session(text);
      // Leaves room for one level: the operand itself enters, and the next level asked for is
      // refused, even for a text as simple as "1".
      parse_depth_set(static_cast<std::uint8_t>(limit - kDepthWeight));
      const auto r = operand(text);
      ASSERT_FALSE(r.has_value()) << text;
      EXPECT_TRUE(r.error().is_failure()) << text;
      EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit) << text;
      // Comparing addresses checks that the error stands at the very start of the operand.
      EXPECT_EQ(r.error().error.position().data(), text.data()) << text;
    }
    // "[1]" is left out because its element is an operand and needs a further level.
    if (text != "[1]") {
      ParseSession session(text);
      parse_depth_set(static_cast<std::uint8_t>(limit - 2 * kDepthWeight));
      EXPECT_TRUE(operand(text).has_value()) << text;
    }
  }
}

}  // namespace engine_syn_expr_operand_test
}  // namespace tolvane::syn
