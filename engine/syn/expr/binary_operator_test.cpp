/*
 * Table tests for the operator rules, run on the operator text alone with no operand in front.
 * Each row is parsed and flattened by outcome() into the operator's name and the unread rest, or
 * into an error with its column, and run() compares that with the expected string. The columns
 * matter as much as the names: they show which step gave up, and whether the miss leaves other
 * readings open or ends the parse.
 */
#include "engine/syn/expr/binary_operator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/operator.h"
#include "engine/syn/frame/grammar.h"
#include "testing/expression_tree.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_expr_binary_operator_test {

// "Op | rest", or "rec"/"fail" and the rendered message.
template <class F>
std::string outcome(F&& rule, std::string_view text) {
  // "rec" is a recoverable miss, after which binary_expression returns the operand alone; "fail"
  // is passed up and ends the parse. The rest is appended unchanged, so blanks left unread show in
  // the expected text.
  auto r = rule(text);
  if (r.has_value()) return test::operator_name(r->value) + " | " + std::string(r->rest);
  return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
}

struct Case {
  std::string text;
  std::string expected;
};

// Takes a plain function pointer, so binary_operator and assign_operator share the same loop;
// `rule` is used only in the message of a failed check.
void run(const char* rule, Outcome<sql::Operator> (*f)(Input), const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(outcome(f, c.text), c.expected) << rule << " on " << c.text;
}

// Most rows put "b" right against the symbol to show that symbols need no space. A symbol that
// begins another must be listed after it, or "**b" would read as Mul with "*b" left over. "+="
// exists only among the assignment leaves, so here it is Add with "=b" unread. The last rows check
// that blanks and comments on both sides are consumed.
TEST(BinaryOperator, SymbolsLongestFormFirst) {
  run("binary_operator", binary_operator,
      {
          {"||b", "Or | b"},
          {"&&b", "And | b"},
          {"?:b", "Tco | b"},
          {"??b", "Nco | b"},
          {"==b", "Exact | b"},
          {"!=b", "NotEqual | b"},
          {"*=b", "AllEqual | b"},
          {"?=b", "AnyEqual | b"},
          {"=b", "Equal | b"},
          {"!~b", "NotLike | b"},
          {"*~b", "AllLike | b"},
          {"?~b", "AnyLike | b"},
          {"~b", "Like | b"},
          {"<=b", "LessThanOrEqual | b"},
          {"<b", "LessThan | b"},
          {">=b", "MoreThanOrEqual | b"},
          {">b", "MoreThan | b"},
          {"**b", "Pow | b"},
          {"*b", "Mul | b"},
          {"+b", "Add | b"},
          {"-b", "Sub | b"},
          {"/b", "Div | b"},
          {"+=b", "Add | =b"},  // the binary operator, not the assignment
          {"\u00D7b", "Mul | b"},
          {"\u2219b", "Mul | b"},
          {"\u00F7b", "Div | b"},
          {"\u220Bb", "Contain | b"},
          {"\u220Cb", "NotContain | b"},
          {"\u2208b", "Inside | b"},
          {"\u2209b", "NotInside | b"},
          {"\u2287b", "ContainAll | b"},
          {"\u2283b", "ContainAny | b"},
          {"\u2285b", "ContainNone | b"},
          {"\u2286b", "AllInside | b"},
          {"\u2282b", "AnyInside | b"},
          {"\u2284b", "NoneInside | b"},
          // optional space and comments around a symbol, all consumed
          {" + b", "Add | b"},
          {"\n+\tb", "Add | b"},
          {" /* c */ = -- c\n b", "Equal | b"},
          {" \u2208 b", "Inside | b"},
      });
}

// The error column tells which step missed. In " INSIDEx" the word INSIDE matches and the space
// after it is missing at column 8; the shorter IN is not tried instead. In " NOTIN x" no word
// matches, so the error stays at column 2, where the word begins. " IS  NOT x" misses "IS NOT"
// because of the second blank, falls to IS, and the required space then takes both blanks.
TEST(BinaryOperator, WordsNeedSpaceOnBothSides) {
  run("binary_operator", binary_operator,
      {
          {" AND b", "And | b"},
          {" and b", "And | b"},
          {" AnD b", "And | b"},
          {" OR b", "Or | b"},
          {" IS NOT x", "NotEqual | x"},
          {" is x", "Equal | x"},
          {" IS  NOT x", "Equal | NOT x"},  // exactly one blank inside IS NOT
          {" CONTAINSALL x", "ContainAll | x"},
          {" CONTAINSANY x", "ContainAny | x"},
          {" CONTAINSNONE x", "ContainNone | x"},
          {" CONTAINSNOT x", "NotContain | x"},
          {" CONTAINS x", "Contain | x"},
          {" ALLINSIDE x", "AllInside | x"},
          {" ANYINSIDE x", "AnyInside | x"},
          {" NONEINSIDE x", "NoneInside | x"},
          {" NOTINSIDE x", "NotInside | x"},
          {" INSIDE x", "Inside | x"},
          {" OUTSIDE x", "Outside | x"},
          {" INTERSECTS x", "Intersects | x"},
          {" NOT IN x", "NotInside | x"},
          {" IN x", "Inside | x"},
          {"/**/AND/**/b", "And | b"},
          // no operator: the error of the space after the word, or of "IN" after the space
          {" ANDb", "rec Failed to parse query at line 1 column 5"},
          {" AND(b)", "rec Failed to parse query at line 1 column 5"},
          {" ORDER BY x", "rec Failed to parse query at line 1 column 4"},
          {" NOTIN x", "rec Failed to parse query at line 1 column 2"},
          {" INSIDEx", "rec Failed to parse query at line 1 column 8"},
          {"AND b", "rec Failed to parse query at line 1 column 1"},
          {"", "rec Failed to parse query at line 1 column 1"},
      });
}

// Each first byte leads to the leaves and payload forms it may begin; the order among them stays.
TEST(BinaryOperator, FirstByteChoosesTheCandidates) {
  run("binary_operator", binary_operator,
      {
          {"<=b", "LessThanOrEqual | b"},
          {"<|2|> b", "Knn(2) | b"},
          {"<b", "LessThan | b"},
          {" knn<2> b", "Knn(2) | b"},
          {" \u212Ann<2> b", "Knn(2) | b"},
          {"@1@ b", "Matches(1) | b"},
          {" inside b", "Inside | b"},
          {" INSIDEb", "rec Failed to parse query at line 1 column 8"},
          {" \u2208 b", "Inside | b"},
          {" nothing", "rec Failed to parse query at line 1 column 2"},
          {";", "rec Failed to parse query at line 1 column 1"},
          {"", "rec Failed to parse query at line 1 column 1"},
      });
}

// assign_operator skips no space on either side: "= 1" leaves " 1" with its blank, and " = 1"
// misses at column 1. "*=" is a comparison for binary_operator but no assignment.
TEST(BinaryOperator, AssignmentsTakeNoSpace) {
  run("assign_operator", assign_operator,
      {
          {"+?= 1", "Ext |  1"},
          {"= 1", "Equal |  1"},
          {"-=1", "Dec | 1"},
          {"+=1", "Inc | 1"},
          {" = 1", "rec Failed to parse query at line 1 column 1"},
          {"*=1", "rec Failed to parse query at line 1 column 1"},
      });
}

TEST(BinaryOperator, BrokenMatchFormEndsTheParse) {
  // Once "@" or "<|" has been read the form is committed, so an error inside it is not retried as
  // "<" or as a word. "@300@" fails at column 4, the digit that takes the number from 30 to 300,
  // and " <|3 |> b" at column 5, the blank after the count.
  run("binary_operator", binary_operator,
      {
          {"@@ b", "Matches | b"},
          {" @2@ b", "Matches(2) | b"},
          {"@x", "fail Failed to parse query at line 1 column 2"},
          {"@300@", "fail Failed to parse query at line 1 column 4"},
          {" <|3 |> b", "fail Failed to parse query at line 1 column 5"},
      });
}

}  // namespace engine_syn_expr_binary_operator_test
}  // namespace tolvane::syn
