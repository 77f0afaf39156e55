// The vector:: built-ins and not, called through the dispatch from query text: results with their
// number kinds, the argument and dimension errors, and the degenerate inputs that give NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dbs/frame.h"
#include "engine/eval/compute.h"
#include "engine/fnc/array_transpose_row.h"
#include "engine/fnc/knn_operand.h"
#include "engine/fnc/vector_distance.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::fnc {
namespace engine_fnc_vector_builtins_test {

using sql::Value;

// The inherited ctx_, opt_ and txn_ form the frame in which each query text is computed.
class VectorBuiltinTest : public test::IterationTest {
 protected:
  // Failures come back as text as well, so one table can list results and errors side by side. A
  // computation error reads as its name, a colon and its message; text that does not parse, or is
  // not exactly one expression, gets a wording of its own that no expected value matches.
  std::string eval(const std::string& text) {
    auto q = syn::parse_query(text);
    if (!q) return "parse error: " + q.error().to_string();
    const auto& statements = q->value.statements;
    if (statements.size() != 1 || !std::holds_alternative<Value>(statements[0])) return "not one expression";
    auto r = eval::compute(std::get<Value>(statements[0]), dbs::Frame(ctx_, opt_, *txn_));
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
};

// For tables whose expected texts are plain literals; the tables that build messages from kDim use
// pairs of std::string instead.
struct Case {
  const char* text;
  const char* expected;
};

// Declared ahead because the cosine test uses it before its definition further down.
Value parsed(const std::string& text);

// The start shared by the argument errors as eval prints them: the error's name, then the opening
// of its message. Each case adds the function name and the reason.
constexpr const char* kDim = "InvalidArguments: Incorrect arguments for function ";

// The expected texts pin the number kind as well as the value: "4" is an Int and "6.5f" a Float.
// Int division truncates toward zero, so -7 by 2 is -3. The projection of [1, 2] on [3, 4] has the
// factor 11 / 25 = 0.44, hence 1.32 and 1.76. The angle of [1, 1] with itself is not quite zero,
// because the product of the two rounded lengths is slightly above 2 and the ratio falls just
// below 1.
TEST_F(VectorBuiltinTest, Arithmetic) {
  const std::string dim = std::string(kDim);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vector::add([1, 2], [3, 4.5])", "[4, 6.5f]"},
      {"vector::add([1], [1, 2])", dim + "vector::add(). The two vectors must be of the same dimension."},
      {"vector::add([], [])", "[]"},
      {"vector::add([9223372036854775807], [1])", "TryAdd: Cannot perform addition with '9223372036854775807' and '1'"},
      {"vector::subtract([5, 1.5], [2, 2])", "[3, -0.5f]"},
      {"vector::multiply([2, 3], [4, 0.5])", "[8, 1.5f]"},
      {"vector::divide([7, 1], [2, 0])", "[3, NaN]"},
      {"vector::divide([7, -7], [2, 2])", "[3, -3]"},
      {"vector::divide([1.0], [0.0])", "[NaN]"},
      {"vector::dot([1, 2, 3], [4, 5, 6])", "32"},
      {"vector::dot([], [])", "0"},
      {"vector::cross([1, 0, 0], [0, 1, 0])", "[0, 0, 1]"},
      {"vector::cross([1, 0], [0, 1])", dim + "vector::cross(). Both vectors must have a dimension of 3."},
      {"vector::magnitude([3, 4])", "5f"},
      {"vector::magnitude([])", "0f"},
      {"vector::normalize([3, 4])", "[0.6f, 0.8f]"},
      {"vector::normalize([0, 0])", "[NaN, NaN]"},
      {"vector::normalize([])", "[]"},
      {"vector::project([1, 2], [3, 4])", "[1.32f, 1.76f]"},
      {"vector::project([1, 2], [0, 0])", "[NaN, NaN]"},
      {"vector::angle([1, 0], [0, 1])", "1.5707963267948966f"},
      {"vector::angle([1, 1], [1, 1])", "0.000000021073424255447017f"},
      {"vector::angle([0, 0], [1, 1])", "NaN"},
      {"vector::add([1, 'a'], [1, 2])",
       dim + "vector::add(). Argument 1 was the wrong type. Expected a array<number> but found 'a'"},
      {"vector::dot([1, 2], 3)", dim + "vector::dot(). Argument 2 was the wrong type. Expected a array but found 3"},
      {"vector::add([1])", dim + "vector::add(). Expected 2 arguments."},
      {"vector::magnitude([1], [2])", dim + "vector::magnitude(). Expected 1 argument."},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the query text
  // tells which one it was.
  for (const auto& [text, expected] : cases) EXPECT_EQ(eval(text), expected) << text;
}

// Hamming compares by value across kinds, so 1 and 1.0 do not differ. Jaccard counts duplicates
// once: [1, 1, 2] and [1] share one of two distinct values, 0.5. The Pearson case of four has
// deviation products summing to 4 over 5; its expected text keeps the rounding of the Float
// arithmetic. Chebyshev over nothing is the lowest double. Spearman reports that it is not
// implemented even for vectors of unequal length, so that error comes before any dimension check.
TEST_F(VectorBuiltinTest, DistancesAndSimilarities) {
  const std::string dim = std::string(kDim);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"vector::distance::chebyshev([1, 2], [4, 0])", "3f"},
      {"vector::distance::chebyshev([], [])", sql::display(Value(sql::Number(std::numeric_limits<double>::lowest())))},
      {"vector::distance::euclidean([0, 0], [3, 4])", "5f"},
      {"vector::distance::euclidean([1], [1, 2])",
       dim + "vector::distance::euclidean(). The two vectors must be of the same dimension."},
      {"vector::distance::hamming([1, 2, 3], [1, 0, 3])", "1"},
      {"vector::distance::hamming([1], [1.0])", "0"},
      {"vector::distance::manhattan([1, 2], [4, 0])", "5"},
      {"vector::distance::manhattan([1, 2.5], [4, 0])", "5.5f"},
      // An integer difference or sum past 64 bits is the Float it would be, as minkowski reads it.
      {"vector::distance::manhattan([-9223372036854775807], [2])", "9223372036854776000f"},
      {"vector::distance::euclidean([-9223372036854775807], [2])", "9223372036854776000f"},
      {"vector::distance::minkowski([-9223372036854775807], [2], 1)", "9223372036854776000f"},
      {"vector::distance::manhattan([9223372036854775807, 9223372036854775807], [0, 0])", "18446744073709552000f"},
      {"vector::distance::manhattan([-9223372036854775807 - 1], [0])", "9223372036854776000f"},
      {"vector::distance::manhattan([9223372036854775806, 1], [0, 0])", "9223372036854775807"},
      // A decimal difference or sum past the decimal range is the Float of the doubles, as the
      // nearest-neighbour operator reads decimals; within it the decimal arithmetic stands.
      {"vector::distance::euclidean([79228162514264337593543950335dec], [-79228162514264337593543950335dec])",
       sql::display(Value(sql::Number(2 * 79228162514264337593543950335.0)))},
      {"vector::distance::manhattan([79228162514264337593543950335dec], [-79228162514264337593543950335dec])",
       sql::display(Value(sql::Number(2 * 79228162514264337593543950335.0)))},
      {"vector::distance::manhattan([79228162514264337593543950335dec, 79228162514264337593543950335dec], [0dec, 0dec])",
       sql::display(Value(sql::Number(2 * 79228162514264337593543950335.0)))},
      {"vector::distance::manhattan([1.5dec, 2dec], [0dec, 0dec])", "3.5dec"},
      {"vector::distance::euclidean([3dec], [-1dec])", "4f"},
      {"vector::distance::minkowski([0, 0], [3, 4], 2)", "5f"},
      {"vector::distance::minkowski([0, 0], [3, 4], 1)", "7f"},
      {"vector::distance::minkowski([0, 0], [3, 4])", dim + "vector::distance::minkowski(). Expected 3 arguments."},
      {"vector::distance::minkowski([0, 0], [3, 4], '2')",
       dim + "vector::distance::minkowski(). Argument 3 was the wrong type. Expected a number but found '2'"},
      {"vector::distance::mahalanobis([1], [2])",
       "FeatureNotYetImplemented: Feature not yet implemented: vector::distance::mahalanobis() function"},
      {"vector::similarity::cosine([1, 0], [1, 0])", "1f"},
      {"vector::similarity::cosine([0, 0], [1, 0])", "NaN"},
      // Huge and tiny vectors keep their angle: their squares and products overflow or underflow.
      {"vector::similarity::cosine([1e200, 0], [1, 0])", "1f"},
      {"vector::similarity::cosine([1e-200, 0], [1, 0])", "1f"},
      {"vector::similarity::cosine([1e-200, 0], [0, 1e-200])", "0f"},
      {"vector::similarity::cosine([1e200, 0], [-1e200, 0])", "-1f"},
      {"vector::similarity::jaccard([1, 2, 3], [2, 3, 4])", "0.5f"},
      {"vector::similarity::jaccard([1, 1, 2], [1])", "0.5f"},
      {"vector::similarity::jaccard([], [])", "NaN"},
      {"vector::similarity::pearson([1, 2, 3], [2, 4, 6])", "1f"},
      {"vector::similarity::pearson([1, 2, 3], [3, 2, 1])", "-1f"},
      {"vector::similarity::pearson([1, 2, 3, 4], [1, 3, 2, 4])", "0.7999999999999998f"},
      {"vector::similarity::pearson([5], [7])", "NaN"},
      {"vector::similarity::spearman([1], [1, 2])",
       "FeatureNotYetImplemented: Feature not yet implemented: vector::similarity::spearman() function"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(eval(text), expected) << text;
}

// The cosine similarity of integers or decimals whose products or sums pass their kind's range is
// the Float they give, as the nearest-neighbour operator's cosine distance over the same vectors
// is: the two answer alike (distance = 1 - similarity), where the similarity failed before. Within
// the range the number arithmetic stands.
TEST_F(VectorBuiltinTest, CosineAnswersPastTheNumberRangeAsTheOperatorDoes) {
  // The vectors stay separate texts because each is used twice: spliced into the query, and parsed
  // alone as an operand of the distance. The first pairs are scaled 3-4-5 triangles: 3e9 squared
  // is 9e18 and fits a 64-bit integer, 4e9 squared is 1.6e19 and does not. Swapping the elements
  // gives 24 / 25 = 0.96, and one changed sign gives -7 / 25 = -0.28.
  struct CosineCase {
    const char* a;
    const char* b;
    double similarity;
  };
  const CosineCase cases[] = {
      {"[3000000000, 4000000000]", "[3000000000, 4000000000]", 1.0},
      {"[3000000000, 4000000000]", "[4000000000, 3000000000]", 0.96},
      {"[3000000000, -4000000000]", "[3000000000, 4000000000]", -0.28},
      {"[9223372036854775807, 0]", "[9223372036854775807, 1]", 1.0},
      {"[-9223372036854775807, 9223372036854775807]", "[9223372036854775807, 9223372036854775807]", 0.0},
      {"[1000000000000000dec, 2000000000000000dec]", "[2000000000000000dec, 1000000000000000dec]", 0.8},
      {"[1000000000000000dec, 2000000000000000dec]", "[1000000000000000dec, 2000000000000000dec]", 1.0},
      {"[1000000000000000dec, 3000000000]", "[1000000000000000dec, 4000000000]", 1.0},
      {"[1, 2]", "[2, 1]", 0.8},
      {"[1.5dec, 2dec]", "[2dec, 1.5dec]", 0.96},
      // The product of the lengths passes the decimal range, or falls below its last place.
      {"[1e15dec, 1dec]", "[1dec, 1e15dec]", 2e-15},
      {"[0.00000000000001dec, 0.00000000000002dec]", "[0.00000000000002dec, 0.00000000000001dec]", 0.8},
      {"[0.0000000000000000000001dec, 0.0000000000000000000001dec]",
       "[0.0000000000000000000001dec, 0.0000000000000000000001dec]", 1.0},
  };
  const sql::Distance cosine{sql::Distance::Cosine{}};
  for (const CosineCase& c : cases) {
    const std::string text = std::string("vector::similarity::cosine(") + c.a + ", " + c.b + ")";
    auto q = syn::parse_query(text);
    // ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(q.has_value()) << text;
    auto similarity = eval::compute(std::get<Value>(q->value.statements[0]), dbs::Frame(ctx_, opt_, *txn_));
    ASSERT_TRUE(similarity.has_value()) << text << ": " << similarity.error().to_string();
    // The variant is inspected directly because the check needs the number with a tolerance, not
    // its displayed text.
    const auto* s = std::get_if<sql::Number>(&similarity->variant());
    ASSERT_NE(s, nullptr) << text;
    EXPECT_NEAR(sql::number_as_float(*s), c.similarity, 1e-12) << text;
    auto a = knn_vector_from_value(parsed(c.a));
    auto b = knn_vector_from_value(parsed(c.b));
    // Both conversions must have succeeded before their vectors are moved out in the call below.
    ASSERT_TRUE(a.has_value() && b.has_value()) << text;
    auto distance = vector_distance(ctx_, cosine, std::move(*a), std::move(*b));
    ASSERT_TRUE(distance.has_value()) << text << ": " << distance.error().to_string();
    // Compared with the similarity just computed, not with the table's value, so this checks that
    // the two implementations agree with each other.
    EXPECT_NEAR(sql::number_as_float(*distance), 1.0 - sql::number_as_float(*s), 1e-12) << text;
  }
}

// The angle, the projection and the normalised vector are ratios as the cosine is: where the
// integers or decimals pass their kind's range on the way, they are computed as Floats and
// answer, where they failed before; within the range the number arithmetic stands.
TEST_F(VectorBuiltinTest, RatiosAnswerPastTheNumberRange) {
  // A case where as_float is false expects Decimal elements. The normalise cases show where the
  // change happens: two elements of 7e28 fit a decimal but their length, about 9.9e28, does not,
  // so the answer is Float. At the smallest decimals, 3 and 4 have the exact length 5 and stay
  // Decimal, while 1 and 1 have the length 1.41..., which that last place cannot hold.
  struct RatioCase {
    const char* text;
    std::vector<double> expected;  // one number, or the elements
    bool as_float;                 // whether the answer is a Float (else of the elements' kind)
  };
  // The dot product of [1e15, 1] and [1, 1e15] is 2e15 and the product of their lengths about
  // 1e30, so the cosine is 2e-15 and the angle is a hair under a right angle.
  const double right_angle = std::acos(2e-15);
  const RatioCase cases[] = {
      {"vector::angle([3000000000, 4000000000], [3000000000, 4000000000])", {0.0}, true},
      {"vector::angle([3000000000, 4000000000], [4000000000, 3000000000])", {std::acos(0.96)}, true},
      {"vector::angle([1e15dec, 1dec], [1dec, 1e15dec])", {right_angle}, true},
      {"vector::angle([0.00000000000001dec, 0.00000000000002dec], [0.00000000000002dec, 0.00000000000001dec])",
       {std::acos(0.8)}, true},
      {"vector::project([3000000000, 4000000000], [3000000000, 4000000000])", {3e9, 4e9}, true},
      // The factor is a Float; the elements are its products with the decimals.
      {"vector::project([1e15dec, 1e15dec], [1e15dec, 0dec])", {1e15, 0.0}, false},
      {"vector::project([0.0000000000000000000001dec, 0.0000000000000000000001dec], "
       "[0.0000000000000000000001dec, 0.0000000000000000000001dec])",
       {1e-22, 1e-22}, false},
      {"vector::project([0.00000000000001dec, 0.00000000000002dec], [0.00000000000002dec, 0.00000000000001dec])",
       {1.6e-14, 0.8e-14}, false},
      {"vector::normalize([70000000000000000000000000000dec, 70000000000000000000000000000dec])",
       {std::sqrt(0.5), std::sqrt(0.5)}, true},
      {"vector::normalize([0.0000000000000000000000000001dec, 0.0000000000000000000000000001dec])",
       {std::sqrt(0.5), std::sqrt(0.5)}, true},
      {"vector::normalize([0.0000000000000000000000000003dec, 0.0000000000000000000000000004dec])", {0.6, 0.8}, false},
      {"vector::normalize([3dec, 4dec])", {0.6, 0.8}, false},
      {"vector::project([1dec, 2dec], [3dec, 4dec])", {1.32, 1.76}, false},
      {"vector::angle([1dec, 0dec], [0dec, 1dec])", {std::acos(0.0)}, true},
  };
  for (const RatioCase& c : cases) {
    auto q = syn::parse_query(c.text);
    ASSERT_TRUE(q.has_value()) << c.text;
    auto r = eval::compute(std::get<Value>(q->value.statements[0]), dbs::Frame(ctx_, opt_, *txn_));
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().to_string();
    // Brings both answer shapes into one list: an angle gives a single number, the other functions
    // an array. A result of another kind leaves the list empty, and the size check below reports
    // it.
    std::vector<sql::Number> got;
    if (const auto* n = std::get_if<sql::Number>(&r->variant())) got.push_back(*n);
    if (const auto* a = std::get_if<sql::Array>(&r->variant())) {
      for (const Value& v : a->values) got.push_back(std::get<sql::Number>(v.variant()));
    }
    // Fatal, because the loop indexes expected by the positions of got.
    ASSERT_EQ(got.size(), c.expected.size()) << c.text << ": " << sql::display(*r);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::holds_alternative<double>(got[i]), c.as_float) << c.text << ": " << sql::display(*r);
      // The tolerance is absolute up to 1 and relative above it: 1e-9 for 0.6, but 3 for an
      // expected 3e9.
      EXPECT_NEAR(sql::number_as_float(got[i]), c.expected[i], 1e-9 * std::max(1.0, std::fabs(c.expected[i])))
          << c.text << ": " << sql::display(*r);
      // For an expected 1.6e-14 the absolute tolerance of 1e-9 would accept even zero, so small
      // values are also compared as a ratio. Zero itself is left out because it would be the
      // divisor.
      if (c.expected[i] != 0.0 && std::fabs(c.expected[i]) < 1.0) {
        EXPECT_NEAR(sql::number_as_float(got[i]) / c.expected[i], 1.0, 1e-9) << c.text << ": " << sql::display(*r);
      }
    }
  }
}

// The string 'FaLsE' counts as false in any letter case. For arrays it is emptiness that decides,
// not the elements: [0] is true, so its negation is false.
TEST_F(VectorBuiltinTest, Not) {
  const Case cases[] = {
      {"not(0)", "true"},       {"not('')", "true"},  {"not('FaLsE')", "true"}, {"not(NONE)", "true"},
      {"not(1)", "false"},      {"not([0])", "false"}, {"not([])", "true"},
      {"not(1, 2)", "InvalidArguments: Incorrect arguments for function not(). Expected 1 argument."},
  };
  // eval returns a std::string, so this compares characters and not the addresses of two literals.
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// Expects text holding an expression as its first statement. The check is an EXPECT because
// gtest's ASSERT macros return without a value and so cannot be used in a function that returns
// one.
Value parsed(const std::string& text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value());
  return std::get<Value>(q->value.statements[0]);
}

TEST(KnnOperand, NumbersKeepTheirKind) {
  auto numbers = knn_vector_from_value(parsed("[1, 2.5, 3dec]"));
  ASSERT_TRUE(numbers.has_value());
  ASSERT_EQ(numbers->size(), 3u);
  // The index is the position of the kind in Number's variant: Int, Float, then Decimal. The three
  // elements differ in kind, so a conversion to one common kind would show here.
  EXPECT_EQ((*numbers)[0].index(), 0u);
  EXPECT_EQ((*numbers)[1].index(), 1u);
  EXPECT_EQ((*numbers)[2].index(), 2u);
  // An empty array is a valid vector of no elements, not an error.
  EXPECT_TRUE(knn_vector_from_value(parsed("[]"))->empty());
  // An element that is not a number is named on its own after the general message, and a nested
  // array counts as such an element. A value that is not an array at all, NULL included, is shown
  // whole.
  const Case refused[] = {
      {"[1, true]", "The value cannot be converted to a vector: Cannot convert from 'true' to 'Number'"},
      {"[[1, 2]]", "The value cannot be converted to a vector: Cannot convert from '[1, 2]' to 'Number'"},
      {"7", "The value cannot be converted to a vector: 7"},
      {"NULL", "The value cannot be converted to a vector: NULL"},
  };
  for (const Case& c : refused) {
    auto r = knn_vector_from_value(parsed(c.text));
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.expected) << c.text;
  }
  // The parsed value is a temporary that lives until the end of this statement, long enough for
  // the call to read the array inside it. Both 'a' and true are unsuitable, and the error names
  // the first.
  auto elements = array_numbers(std::get<sql::Array>(parsed("[1, 'a', true]").variant()));
  ASSERT_FALSE(elements.has_value());
  // The doubled quotes are right: the message quotes the value, and the displayed string brings
  // quotes of its own.
  EXPECT_EQ(elements.error().to_string(), "Cannot convert from ''a'' to 'Number'");
}

// A column that has run out is skipped instead of filled with a placeholder. In [[1], 5, [7, 8]]
// the first row takes 1, 5 and 7; only the third column has a second value, so the next row is
// just [8]. A plain value such as 5 acts as a column of one.
TEST(ArrayTransposeRow, RowsShiftLeftWithoutPadding) {
  const Case cases[] = {
      {"[[1, 2], [3]]", "[1, 3] [2]"},
      {"[1, [2, 3]]", "[1, 2] [3]"},
      {"[[1], 5, [7, 8]]", "[1, 5, 7] [8]"},
      {"[[], []]", ""},
  };
  for (const Case& c : cases) {
    std::vector<ColumnCursor> columns;
    std::size_t rows = 0;
    // Kept in a variable for the whole case because the loop below walks its elements by
    // reference.
    const Value input = parsed(c.text);
    for (const Value& column : std::get<sql::Array>(input.variant()).values) {
      columns.emplace_back(column);
      // The longest column decides the number of rows; two empty columns give none, and the shown
      // text stays empty.
      rows = std::max(rows, columns.back().remaining());
    }
    std::string shown;
    for (std::size_t r = 0; r < rows; ++r) {
      if (r) shown += " ";
      // The row number is not passed on: the cursors in columns carry the position from call to
      // call, so the calls must be made once per row and in order.
      shown += sql::display(Value(sql::Array{array_transpose_row(columns)}));
    }
    EXPECT_EQ(shown, c.expected) << c.text;
  }
}

}  // namespace engine_fnc_vector_builtins_test
}  // namespace tolvane::fnc
