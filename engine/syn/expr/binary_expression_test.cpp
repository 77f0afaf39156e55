/*
 * Checks binary_expression from three sides: the tree it builds, the point where it stops, and how
 * it behaves on deep or malformed input. The table tests go through read(), which flattens a
 * result into one string, while the merge tests compare sql::Value trees directly and also call
 * merge_by_precedence and operator_precedence on their own. The depth tests open a ParseSession
 * for each text and require parse_depth() to be back at 0 afterwards, whether the parse succeeded
 * or not. The last test runs expressions through parse_query and through sql::display and back.
 */
#include "engine/syn/expr/binary_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/expression.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/precedence.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "testing/expression_tree.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_expr_binary_expression_test {

// `expected` is in the format read() produces, so a change to that format touches every table
// here.
struct Case {
  std::string text;
  std::string expected;
};

// The tree and the rest, or the error.
std::string read(std::string_view text) {
  // What follows " | " is the unread input, byte for byte: "1 " gives "1 |  " with two blanks, one
  // from the separator and one left over. Errors are rendered by test::read_as, with "fail" in
  // front when the parse must end.
  auto r = binary_expression(text);
  if (!r.has_value()) return test::read_as(text, r);
  return test::tree(r->value) + " | " + std::string(r->rest);
}

// The parser recurses on the right, so "10 - 2 + 3" first yields 2 + 3 as the right side;
// combine_binary then merges "10 -" into it, giving ((10 - 2) + 3). The rows cover that regrouping
// for equal, tighter and looser operators. A parenthesised operand shows as sub(...) and is not
// opened by the merge, so "(2 ** 3) ** 2" keeps its left grouping although powers group to the
// right.
TEST(BinaryExpression, PrecedenceTable) {
  const std::vector<Case> cases = {
      {"1", "1 | "},
      {"1 + 2 * 3", "(1 + (2 * 3)) | "},
      {"1 * 2 + 3", "((1 * 2) + 3) | "},
      {"1 - 2 - 3", "((1 - 2) - 3) | "},
      // addition and subtraction bind equally and group to the left
      {"10 - 2 + 3", "((10 - 2) + 3) | "},
      {"10 + 2 - 3", "((10 + 2) - 3) | "},
      {"1 - 2 + 3 - 4 + 5", "((((1 - 2) + 3) - 4) + 5) | "},
      {"8 / 4 / 2", "((8 / 4) / 2) | "},
      {"8 / 4 * 2", "((8 / 4) * 2) | "},
      {"8 * 4 / 2", "((8 * 4) / 2) | "},
      {"7 * 3 / 2", "((7 * 3) / 2) | "},
      // a power binds tighter than multiplication and comparison, and groups to the right
      {"2 * 3 ** 2", "(2 * (3 ** 2)) | "},
      {"2 ** 3 * 2", "((2 ** 3) * 2) | "},
      {"2 ** 3 ** 2", "(2 ** (3 ** 2)) | "},
      {"2 ** 3 ** 2 ** 1", "(2 ** (3 ** (2 ** 1))) | "},
      {"(2 ** 3) ** 2", "(sub(2 ** 3) ** 2) | "},
      {"2 * 3 ** 2 ** 2 / 4", "((2 * (3 ** (2 ** 2))) / 4) | "},
      {"2 ** 3 ** 2 * 2", "((2 ** (3 ** 2)) * 2) | "},
      {"1 + 2 ** 3 ** 2 - 1", "((1 + (2 ** (3 ** 2))) - 1) | "},
      {"8 * 2 / 4", "((8 * 2) / 4) | "},
      {"1 + 2 ** 3", "(1 + (2 ** 3)) | "},
      {"$x > 2 ** 3", "($x > (2 ** 3)) | "},
      {"$a * $b * $c + $d", "((($a * $b) * $c) + $d) | "},
      {"$a = 1 AND $b = 2", "(($a = 1) AND ($b = 2)) | "},
      {"$a OR $b AND $c", "($a OR ($b AND $c)) | "},
      {"$a AND $b OR $c", "(($a AND $b) OR $c) | "},
      {"$a = $b OR $c = $d", "(($a = $b) OR ($c = $d)) | "},
      {"$a ?: $b ?? $c", "($a ?: ($b ?? $c)) | "},
      {"$a ?? $b ?: $c", "(($a ?? $b) ?: $c) | "},
      {"$a < 3 AND $b >= 4", "(($a < 3) AND ($b >= 4)) | "},
      {"$x IS NOT $y", "($x != $y) | "},
      {"$x NOT IN $y", "($x NOTINSIDE $y) | "},
      {"$x IN [1, 2]", "($x INSIDE [1, 2]) | "},
      {"$a or $b", "($a OR $b) | "},
      {"$a Or $b", "($a OR $b) | "},
      {"$v <3> [1, 2]", "($v <3> [1, 2]) | "},
      {"$v <|2,COSINE|> $w", "($v <2,COSINE> $w) | "},
      {"$v @1@ 'text'", "($v @1@ 'text') | "},
      {"$a \u00D7 2 \u00F7 4", "(($a * 2) / 4) | "},
      // a unary operator takes one operand only
      {"-$a + $b", "(-$a + $b) | "},
      {"!$a AND $b", "(!$a AND $b) | "},
      {"$a - -1", "($a - -1) | "},
      // parentheses keep a subquery whole
      {"(1 + 2) * 3", "(sub(1 + 2) * 3) | "},
      {"3 * (1 + 2) - 1", "((3 * sub(1 + 2)) - 1) | "},
      {"(1 + 2 * 3)", "sub(1 + 2 * 3) | "},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

// Two outcomes are kept apart. When no operator is recognised the operand is returned with its own
// rest, so in "$a ORDER BY x" the OR lacks its trailing space and the rest still starts with the
// blank before it. Once an operator is read, a missing right side is a failure at the place the
// operand should start: column 4 for "1 +", but 5 for "1 + )" because the operator also takes the
// space after it. "$a @x" fails inside the operator itself.
TEST(BinaryExpression, WhereTheExpressionEnds) {
  const std::vector<Case> cases = {
      {"1 ", "1 |  "},  // the space the operator rule read is given back
      {"$a ORb", "$a |  ORb"},
      {"$a OR(b)", "$a |  OR(b)"},
      {"$a ORDER BY x", "$a |  ORDER BY x"},
      {"1, 2", "1 | , 2"},
      {"1 + 2)", "(1 + 2) | )"},
      {"1 +", "fail Failed to parse query at line 1 column 4 expected an identifier"},
      {"$a AND ", "fail Failed to parse query at line 1 column 8 expected an identifier"},
      {"1 + )", "fail Failed to parse query at line 1 column 5 expected an identifier"},
      {"$a @x", "fail Failed to parse query at line 1 column 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

// Compares trees as values, so operator types and nesting are checked without relying on the text
// rendering. merge_by_precedence takes the right-hand expression first, then the left operand and
// the operator.
TEST(BinaryExpression, BuildsTheMergedTree) {
  using sql::Expression;
  using sql::Operator;
  using sql::Value;
  // num and bin build the expected trees by hand, without any merging, so they do not depend on
  // the code under test.
  auto num = [](std::int64_t n) { return Value(sql::Number(n)); };
  auto bin = [](Value l, Operator o, Value r) { return Value(Expression(Expression::Binary{std::move(l), std::move(o), std::move(r)})); };
  auto r = binary_expression("10 - 2 + 3");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value, bin(bin(num(10), Operator::Sub{}, num(2)), Operator::Add{}, num(3)));

  // A unary expression on the right stays whole.
  Expression unary = Expression::Unary{Operator::Neg{}, num(1)};
  // Neg ranks 5 and Mul 8, yet 2 is not pushed into the unary expression, which has no left
  // operand to regroup; the result is 2 * (-1).
  EXPECT_EQ(Value(merge_by_precedence(unary, num(2), Operator::Mul{})), bin(num(2), Operator::Mul{}, Value(unary)));
  // A looser operator goes on top.
  Expression tight = Expression::Binary{num(1), Operator::Mul{}, num(2)};
  // Or ranks 1 against 8 for Mul, so 1 * 2 stays whole as the right operand of OR.
  EXPECT_EQ(Value(merge_by_precedence(tight, num(3), Operator::Or{})), bin(num(3), Operator::Or{}, Value(tight)));
}

// Pins the levels that the merge compares; a higher number binds tighter.
TEST(BinaryExpression, PrecedenceOfEveryOperatorKind) {
  EXPECT_EQ(operator_precedence(sql::Operator::Or{}), 1);
  EXPECT_EQ(operator_precedence(sql::Operator::And{}), 2);
  EXPECT_EQ(operator_precedence(sql::Operator::Tco{}), 3);
  EXPECT_EQ(operator_precedence(sql::Operator::Nco{}), 4);
  EXPECT_EQ(operator_precedence(sql::Operator::Add{}), operator_precedence(sql::Operator::Sub{}));
  EXPECT_EQ(operator_precedence(sql::Operator::Mul{}), 8);
  EXPECT_EQ(operator_precedence(sql::Operator::Div{}), 8);
  EXPECT_EQ(operator_precedence(sql::Operator::Pow{}), 10);
  // A sample of the kinds that share level 5: a comparison, both payload forms, a containment test
  // and a unary operator.
  for (const sql::Operator& op : {sql::Operator(sql::Operator::Equal{}),
                                  sql::Operator(sql::Operator::Knn{3, {}}), sql::Operator(sql::Operator::Matches{}),
                                  sql::Operator(sql::Operator::Contain{}), sql::Operator(sql::Operator::Neg{})}) {
    EXPECT_EQ(operator_precedence(op), 5);
  }
  // Only the range is fixed for Add and Sub: tighter than comparisons, looser than products.
  EXPECT_GT(operator_precedence(sql::Operator::Add{}), 5);
  EXPECT_LT(operator_precedence(sql::Operator::Add{}), 8);
}

// Every operator holds a depth level until its right side is read, so a flat chain nests as deeply
// as it has operators. A chain of 20 must fit, while 100 must end in a DepthLimit failure.
TEST(BinaryExpression, LongChainsMeetTheDepthLimit) {
  auto chain = [](int operators) {
    std::string text = "1";
    for (int i = 0; i < operators; ++i) text += " + 1";
    return text;
  };
  {
    const std::string text = chain(20);
    ParseSession session(text);
    auto r = binary_expression(text);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->rest.empty());
    EXPECT_EQ(parse_depth(), 0);
  }
  {
    const std::string text = chain(100);
    ParseSession session(text);
    auto r = binary_expression(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is_failure());
    // Checking the kind keeps an ordinary syntax error from passing as the depth limit.
    EXPECT_EQ(r.error().error.kind(), ParseErrorKind::DepthLimit);
    // The levels taken on the way down must be given back on the error path too.
    EXPECT_EQ(parse_depth(), 0);
  }
}

// Either outcome is accepted, since some of these texts have a valid beginning; what matters is
// that the parser returns and leaves the depth at 0.
TEST(BinaryExpression, HostileInputEndsWithAnErrorAndRestoresTheDepth) {
  std::vector<std::string> texts = {"(((((", "<<<<<", "@", "fn::", "ml::", "function(", "IF", "{{{{", "[[[[",
                                    "\xff\xfe", "1 +-+-+", "$a <|", "math::", "IF $a THEN", "IF IF IF IF"};
  texts.push_back(std::string(200, '-') + "1");
  texts.push_back(std::string(200, '!') + "$x");
  // Nesting through brackets, where the recursion deepens before any binary operator has been
  // read.
  texts.push_back(std::string(200, '[') + "1");
  texts.push_back(std::string(200, '(') + "1");
  for (const std::string& text : texts) {
    ParseSession session(text);
    auto r = binary_expression(text);
    if (r.has_value()) {
      // A success must have consumed at least one byte.
      EXPECT_LT(r->rest.size(), text.size()) << text;
    }
    EXPECT_EQ(parse_depth(), 0) << text;
  }
}

// The first group only has to parse as whole queries. The second goes text, tree, text, tree and
// compares the two trees rather than the two texts, so display may choose another spelling as long
// as it reads back equal.
TEST(BinaryExpression, QueriesOfExpressionsParseAndReadBack) {
  for (const char* text : {"1 + 2 * 3", "(1 + 2) * 3", "$a = 1 AND $b != 2", "-$x", "math::PI * 2",
                           "string::len('abc') > 2", "fn::greet('a', 1)", "<int> '1' + 1"}) {
    auto q = parse_query(text);
    ASSERT_TRUE(q.has_value()) << text << ": " << q.error().to_string();
  }
  // The text form of an expression reads back as the same expression.
  for (const char* text : {"10 - 2 + 3", "1 + 2 * 3", "$a OR $b AND $c", "$v <2,EUCLIDEAN> [1, 2]", "!$a"}) {
    auto first = binary_expression(text);
    ASSERT_TRUE(first.has_value()) << text;
    const std::string shown = sql::display(first->value);
    auto again = binary_expression(shown);
    ASSERT_TRUE(again.has_value()) << shown;
    EXPECT_EQ(again->value, first->value) << text << " shown as " << shown;
  }
}

}  // namespace engine_syn_expr_binary_expression_test
}  // namespace tolvane::syn
