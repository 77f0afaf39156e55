/*
 * Exercises expression evaluation from the outside: each test builds a one- or two-operand tree,
 * evaluates it through the fixture and compares the rendered result or the error's name. The
 * table-driven tests hand their rows to one shared loop, which consumes the operands. An operand
 * that fails on evaluation serves as a probe, since the presence of its error tells whether and in
 * what order operands were computed. Only the error-order test uses a parameter operand, so the
 * tables go through the plain path that computes both sides and then applies the operator.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/compute_fixture.h"

namespace tolvane::eval {
namespace engine_eval_expression_compute_test {

using namespace sql;  // the values and syntax trees under test

using test::arr;
using test::bin;
using test::failing;
using test::flt;
using test::num;
using test::str;
using test::un;
using Op = Operator;

Value none() { return Value(); }
Value null() { return Value(Value::Null{}); }
// The compile result is dereferenced directly, so the pattern must be one that compiles.
Value re(const char* pattern) { return Value(*Regex::compile(pattern)); }
Value point(double x, double y) { return Value(Geometry(geo::Point{x, y})); }

// One table row. It owns its operands, so a row can hold whole arrays or a failing expression and
// give them up to the tree built from it.
struct Case {
  const char* label;
  Value l;
  Operator o;
  Value r;
  // Compared with the rendered result, where text keeps its quotes: 7 and '7' are different
  // expectations. A failure is written as "error", the error's name, a colon and its message, so
  // one column covers both outcomes.
  const char* want;
};

class ExpressionCompute : public test::ComputeTest {
 protected:
  // Takes the rows by mutable reference because the operands are moved out of them. A table can
  // therefore be run only once; label and want stay intact for the failure message.
  void run(std::vector<Case>& cases) {
    for (Case& c : cases) {
      // Without the label a failure would point at the same shared line for every row.
      SCOPED_TRACE(c.label);
      const Value e = bin(std::move(c.l), c.o, std::move(c.r));
      // EXPECT rather than ASSERT, so a wrong row is reported and the remaining rows still run.
      EXPECT_EQ(shown(eval(e)), c.want);
    }
  }
};

TEST_F(ExpressionCompute, ShortCircuitsNeverEvaluateTheRightOperand) {
  std::vector<Case> cases = {
      {"1 OR fail", num(1), Op::Or{}, failing(), "1"},
      {"'x' ?: fail", str("x"), Op::Tco{}, failing(), "'x'"},
      {"NULL AND fail", null(), Op::And{}, failing(), "NULL"},
      {"0 AND fail", num(0), Op::And{}, failing(), "0"},
      {"0 ?? fail", num(0), Op::Nco{}, failing(), "0"},
      {"false ?? fail", Value(false), Op::Nco{}, failing(), "false"},
      {"'' ?? fail", str(""), Op::Nco{}, failing(), "''"},
      // Otherwise the result is the right operand itself, not a boolean.
      {"0 OR 'x'", num(0), Op::Or{}, str("x"), "'x'"},
      {"'false' OR 7", str("false"), Op::Or{}, num(7), "7"},
      {"0 ?: 5", num(0), Op::Tco{}, num(5), "5"},
      {"2 AND 3", num(2), Op::And{}, num(3), "3"},
      {"'a' AND 0", str("a"), Op::And{}, num(0), "0"},
      {"NONE ?? 5", none(), Op::Nco{}, num(5), "5"},
      {"NULL ?? 5", null(), Op::Nco{}, num(5), "5"},
      {"0 OR fail", num(0), Op::Or{}, failing(),
       "error InvalidModel: Problem with machine learning computation. Machine learning computation is not enabled."},
  };
  run(cases);
}

TEST_F(ExpressionCompute, TheLeftOperandsErrorComesFirst) {
  // The operators cover separate routes through binary(). Or, And and Nco compute the left side
  // and return its error before judging it. With a parameter on the right, Add goes through
  // add_in_place and Equal through the operand_of branch, and each must keep the same
  // left-to-right order.
  for (const Operator& o : {Operator(Op::Or{}), Operator(Op::And{}), Operator(Op::Nco{}),
                            Operator(Op::Add{}), Operator(Op::Equal{})}) {
    SCOPED_TRACE(to_text(o).value_or("?"));
    // The right operand would fail differently (NsEmpty) if it were evaluated first.
    const auto r = eval(bin(failing(), o, test::param("unset")));
    // Must be an ASSERT: error() may be read only when the result holds no value.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name(), "InvalidModel");
  }
}

TEST_F(ExpressionCompute, OneOperandForms) {
  EXPECT_EQ(shown(eval(un(Op::Add{}, str("a")))), "'a'");
  EXPECT_EQ(shown(eval(un(Op::Neg{}, num(3)))), "-3");
  EXPECT_EQ(shown(eval(un(Op::Neg{}, str("a")))), "error TryNeg: Cannot negate the value ''a''");
  EXPECT_EQ(shown(eval(un(Op::Not{}, num(0)))), "true");
  EXPECT_EQ(shown(eval(un(Op::Not{}, str("x")))), "false");
  // The operand is computed before the operator is looked at, so its own error comes out instead
  // of a negation error.
  EXPECT_EQ(eval(un(Op::Neg{}, failing())).error().name(), "InvalidModel");
  // Operators without an evaluation in their form fail instead of ending the process.
  EXPECT_EQ(eval(un(Op::Mul{}, num(1))).error().name(), "Unreachable");
  // These fall to the last branch of apply(), after both operands have been computed without
  // error.
  for (const Operator& o : {Operator(Op::Neg{}), Operator(Op::Not{}), Operator(Op::Inc{}),
                            Operator(Op::Dec{}), Operator(Op::Ext{})}) {
    EXPECT_EQ(eval(bin(num(1), o, num(1))).error().name(), "Unreachable");
  }
}

TEST_F(ExpressionCompute, ArithmeticComparisonAndEquality) {
  // Pairs of rows mark the boundaries: = applies a regex as a pattern while == does not, integer
  // division drops the remainder (7 / 2 is 3), and an empty array satisfies *= but not ?=. For ~
  // the letters must occur in order, so 'hlo' matches 'Hello World' and 'wh' does not.
  std::vector<Case> cases = {
      {"1 + 2", num(1), Op::Add{}, num(2), "3"},
      {"'a' + 'b'", str("a"), Op::Add{}, str("b"), "'ab'"},
      {"1 + 'a'", num(1), Op::Add{}, str("a"), "error TryAdd: Cannot perform addition with '1' and 'a'"},
      {"5 - 7", num(5), Op::Sub{}, num(7), "-2"},
      {"2 * 3", num(2), Op::Mul{}, num(3), "6"},
      {"7 / 2", num(7), Op::Div{}, num(2), "3"},
      {"2 ** 10", num(2), Op::Pow{}, num(10), "1024"},
      {"1 = 1.0", num(1), Op::Equal{}, flt(1.0), "true"},
      {"1 == 1.0", num(1), Op::Exact{}, flt(1.0), "true"},
      {"'1' = 1", str("1"), Op::Equal{}, num(1), "false"},
      {"'abc' = /b/", str("abc"), Op::Equal{}, re("b"), "true"},
      {"'abc' == /b/", str("abc"), Op::Exact{}, re("b"), "false"},
      {"'abc' != /^b/", str("abc"), Op::NotEqual{}, re("^b"), "true"},
      {"NONE = NONE", none(), Op::Equal{}, none(), "true"},
      {"NONE = NULL", none(), Op::Equal{}, null(), "false"},
      {"NULL != NONE", null(), Op::NotEqual{}, none(), "true"},
      {"[1,1] *= 1", arr({num(1), num(1)}), Op::AllEqual{}, num(1), "true"},
      {"[] *= 1", arr({}), Op::AllEqual{}, num(1), "true"},
      {"[1,2] *= 1", arr({num(1), num(2)}), Op::AllEqual{}, num(1), "false"},
      {"[] ?= 1", arr({}), Op::AnyEqual{}, num(1), "false"},
      {"[2,1] ?= 1", arr({num(2), num(1)}), Op::AnyEqual{}, num(1), "true"},
      {"1 *= 1", num(1), Op::AllEqual{}, num(1), "true"},
      {"'Hello World' ~ 'hlo'", str("Hello World"), Op::Like{}, str("hlo"), "true"},
      {"'Hello World' ~ 'HW'", str("Hello World"), Op::Like{}, str("HW"), "true"},
      {"'Hello World' ~ 'wh'", str("Hello World"), Op::Like{}, str("wh"), "false"},
      {"'Hello' !~ 'z'", str("Hello"), Op::NotLike{}, str("z"), "true"},
      {"['ab','xb'] *~ 'b'", arr({str("ab"), str("xb")}), Op::AllLike{}, str("b"), "true"},
      {"['ab','x'] ?~ 'b'", arr({str("ab"), str("x")}), Op::AnyLike{}, str("b"), "true"},
      {"[] ?~ 'b'", arr({}), Op::AnyLike{}, str("b"), "false"},
      {"1 < 2", num(1), Op::LessThan{}, num(2), "true"},
      {"2 < 1", num(2), Op::LessThan{}, num(1), "false"},
      {"2 <= 2", num(2), Op::LessThanOrEqual{}, num(2), "true"},
      {"3 > 2.5", num(3), Op::MoreThan{}, flt(2.5), "true"},
      {"2 >= 3", num(2), Op::MoreThanOrEqual{}, num(3), "false"},
      {"'a' < 'b'", str("a"), Op::LessThan{}, str("b"), "true"},
      {"1 < 'a' (variant order)", num(1), Op::LessThan{}, str("a"), "true"},
  };
  run(cases);
}

TEST_F(ExpressionCompute, OrderingWithNoneOrNullIsAlwaysTrue) {
  // ordering() answers true before it compares anything, so opposite tests both hold: 1 < NONE and
  // 1 > NONE.
  std::vector<Case> cases = {
      {"NONE < 1", none(), Op::LessThan{}, num(1), "true"},
      {"1 < NONE", num(1), Op::LessThan{}, none(), "true"},
      {"1 > NONE", num(1), Op::MoreThan{}, none(), "true"},
      {"NULL >= 5", null(), Op::MoreThanOrEqual{}, num(5), "true"},
      {"NULL <= NULL", null(), Op::LessThanOrEqual{}, null(), "true"},
      {"NONE > NULL", none(), Op::MoreThan{}, null(), "true"},
      {"5 >= NULL", num(5), Op::MoreThanOrEqual{}, null(), "true"},
  };
  run(cases);
}

TEST_F(ExpressionCompute, ContainmentAndSetOperators) {
  // The INSIDE forms of a single value call value_contains with the sides swapped: 'abc' INSIDE
  // 'xabcx' asks whether 'xabcx' contains 'abc'. The set operators do not treat a lone value as a
  // one-element array, so [1,2] CONTAINSALL 1 is false. An empty right side makes CONTAINSALL true
  // even for 5. Without two geometries OUTSIDE is true and INTERSECTS false, with no geometry test
  // made.
  std::vector<Case> cases = {
      {"[1,2] CONTAINS 1", arr({num(1), num(2)}), Op::Contain{}, num(1), "true"},
      {"[1,2,3] CONTAINS 2.0", arr({num(1), num(2), num(3)}), Op::Contain{}, flt(2.0), "true"},
      {"'hello' CONTAINS 'll'", str("hello"), Op::Contain{}, str("ll"), "true"},
      {"'hello' CONTAINS ''", str("hello"), Op::Contain{}, str(""), "true"},
      {"5 CONTAINS 5", num(5), Op::Contain{}, num(5), "false"},
      {"[1] CONTAINSNOT 2", arr({num(1)}), Op::NotContain{}, num(2), "true"},
      {"'abc' INSIDE 'xabcx'", str("abc"), Op::Inside{}, str("xabcx"), "true"},
      {"1 INSIDE [1,2]", num(1), Op::Inside{}, arr({num(1), num(2)}), "true"},
      {"3 NOTINSIDE [1,2]", num(3), Op::NotInside{}, arr({num(1), num(2)}), "true"},
      {"[] CONTAINSALL [1]", arr({}), Op::ContainAll{}, arr({num(1)}), "false"},
      {"[1,2] CONTAINSALL []", arr({num(1), num(2)}), Op::ContainAll{}, arr({}), "true"},
      {"5 CONTAINSALL []", num(5), Op::ContainAll{}, arr({}), "true"},
      {"5 CONTAINSALL [1]", num(5), Op::ContainAll{}, arr({num(1)}), "false"},
      {"[1,2] CONTAINSALL [2,1]", arr({num(1), num(2)}), Op::ContainAll{}, arr({num(2), num(1)}), "true"},
      {"[1,2] CONTAINSALL 1", arr({num(1), num(2)}), Op::ContainAll{}, num(1), "false"},
      {"[1,2] CONTAINSANY [3,2]", arr({num(1), num(2)}), Op::ContainAny{}, arr({num(3), num(2)}), "true"},
      {"[1,2] CONTAINSANY []", arr({num(1), num(2)}), Op::ContainAny{}, arr({}), "false"},
      {"5 CONTAINSANY [5]", num(5), Op::ContainAny{}, arr({num(5)}), "false"},
      {"[1,2] CONTAINSNONE 3", arr({num(1), num(2)}), Op::ContainNone{}, num(3), "true"},
      {"[1,2] CONTAINSNONE []", arr({num(1), num(2)}), Op::ContainNone{}, arr({}), "true"},
      {"[1,2] CONTAINSNONE [2]", arr({num(1), num(2)}), Op::ContainNone{}, arr({num(2)}), "false"},
      {"5 CONTAINSNONE [5]", num(5), Op::ContainNone{}, arr({num(5)}), "true"},
      {"[] ALLINSIDE 7", arr({}), Op::AllInside{}, num(7), "true"},
      {"[1] ALLINSIDE 7", arr({num(1)}), Op::AllInside{}, num(7), "false"},
      {"[1,2] ALLINSIDE [2,1,3]", arr({num(1), num(2)}), Op::AllInside{}, arr({num(2), num(1), num(3)}), "true"},
      {"1 ALLINSIDE [1]", num(1), Op::AllInside{}, arr({num(1)}), "false"},
      {"[] ANYINSIDE [1]", arr({}), Op::AnyInside{}, arr({num(1)}), "false"},
      {"[4,1] ANYINSIDE [1]", arr({num(4), num(1)}), Op::AnyInside{}, arr({num(1)}), "true"},
      {"[] NONEINSIDE [1]", arr({}), Op::NoneInside{}, arr({num(1)}), "true"},
      {"3 NONEINSIDE [3]", num(3), Op::NoneInside{}, arr({num(3)}), "true"},
      {"[3] NONEINSIDE [3]", arr({num(3)}), Op::NoneInside{}, arr({num(3)}), "false"},
      {"[3] NONEINSIDE 3", arr({num(3)}), Op::NoneInside{}, num(3), "true"},
      // Elements compare structurally: a regex element is no pattern for the set test.
      {"['abc'] CONTAINSALL [/b/]", arr({str("abc")}), Op::ContainAll{}, arr({re("b")}), "true"},
      {"a point is no array for ALLINSIDE", point(1, 2), Op::AllInside{}, arr({point(1, 2)}), "false"},
      {"OUTSIDE without geometries", num(1), Op::Outside{}, num(2), "true"},
      {"INTERSECTS without geometries", num(1), Op::Intersects{}, num(2), "false"},
      {"OUTSIDE with one geometry", point(0, 0), Op::Outside{}, num(2), "true"},
  };
  run(cases);
}

TEST_F(ExpressionCompute, IndexOperatorsWithoutAnExecutorAreFalse) {
  // Kept in a named variable because the borrowed document stores only a pointer to it.
  const Value doc_value = num(1);
  CurrentDoc doc = CurrentDoc::borrowed(doc_value, Thing{"t", Id(std::int64_t{1})});
  for (const Operator& o : {Operator(Op::Matches{}), Operator(Op::Knn{3, std::nullopt})}) {
    // No document is passed here, whereas the next call supplies one with a record id and so gets
    // as far as looking for an executor.
    EXPECT_EQ(shown(eval(bin(str("title"), o, str("word")))), "false");
    EXPECT_EQ(shown(eval(bin(str("title"), o, str("word")), opt_, &doc)), "false");
  }
}

}  // namespace engine_eval_expression_compute_test
}  // namespace tolvane::eval
