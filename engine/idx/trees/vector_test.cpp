/*
 * Pins down how idx::Vector prints, converts, orders and compares, and how idx::Distance is
 * written as text. Vectors come from typed std::vectors, from push_number, or from SQL values
 * through from_query_array and from_value. The conversion tests read their results back through
 * debug(), so they rest on the text form fixed by the first test. Failed conversions are checked
 * by their exact message, which also shows which check came first.
 */
#include "engine/idx/trees/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {
namespace engine_idx_trees_vector_test {

TEST(Vector, DebugFormNamesTheKindAndKeepsFractions) {
  // Whole floats keep a ".0", which tells F64 and F32 elements from integers. 0.1f prints as the
  // short 0.1, not as the longer digits it has once widened to a double, and 1e21 is written out
  // without an exponent.
  const std::pair<idx::Vector, std::string_view> cases[] = {
      {idx::Vector{std::vector<double>{1.0, 2.5}}, "F64([1.0, 2.5])"},
      {idx::Vector{std::vector<float>{0.1f, 3.0f}}, "F32([0.1, 3.0])"},
      {idx::Vector{std::vector<std::int64_t>{-9, 0}}, "I64([-9, 0])"},
      {idx::Vector{std::vector<std::int32_t>{7}}, "I32([7])"},
      {idx::Vector{std::vector<std::int16_t>{-3, 4}}, "I16([-3, 4])"},
      {idx::Vector{std::vector<std::int64_t>{}}, "I64([])"},
      {idx::Vector{std::vector<double>{std::nan(""), 1e21}}, "F64([NaN, 1000000000000000000000.0])"},
  };
  for (const auto& [v, debug] : cases) EXPECT_EQ(v.debug(), debug);
  EXPECT_EQ(idx::debug(idx::VectorHandle{}), "None");
}

TEST(Vector, DistanceKeywords) {
  using K = idx::Distance::Kind;
  const std::pair<idx::Distance, std::string_view> cases[] = {
      {{K::Chebyshev}, "CHEBYSHEV"}, {{K::Cosine}, "COSINE"},       {{K::Euclidean}, "EUCLIDEAN"},
      {{K::Hamming}, "HAMMING"},     {{K::Jaccard}, "JACCARD"},     {{K::Manhattan}, "MANHATTAN"},
      {{K::Pearson}, "PEARSON"},     {idx::Distance::minkowski(3), "MINKOWSKI 3"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(d.to_string(), text);
  EXPECT_EQ(idx::Distance::minkowski(3).debug(), "Minkowski(Int(3))");
  EXPECT_NE(idx::Distance::minkowski(3), idx::Distance::minkowski(4));
  // The second member counts for Minkowski alone: orders 3 and 4 differ above, while two Cosine
  // distances holding 1 and 2 are still equal.
  EXPECT_EQ((idx::Distance{K::Cosine, 1}), (idx::Distance{K::Cosine, 2}));
}

}  // namespace engine_idx_trees_vector_test
}  // namespace tolvane

namespace tolvane {
namespace engine_idx_trees_vector_test {

using sql::Number;
using sql::Value;

Value n(std::int64_t i) { return Value(Number(i)); }
Value f(double d) { return Value(Number(d)); }
Value arr(std::vector<Value> v) { return Value(sql::Array{std::move(v)}); }

TEST(Vector, PushNumberConvertsToTheElementType) {
  struct Case {
    idx::VectorType type;
    Number number;
    std::string_view debug;
  };
  // Floats and decimals going to I64 are cut toward zero, NaN becomes 0, and values out of range
  // stop at the type's limits. Integers going to a narrower type keep their low bits instead:
  // 70000 - 65536 = 4464, 40000 - 65536 = -25536, and 4294967297 = 2^32 + 1 leaves 1. Too large a
  // double becomes an infinity in F32.
  const Case cases[] = {
      {idx::VectorType::I64, Number(2.9), "I64([2])"},
      {idx::VectorType::I64, Number(-2.9), "I64([-2])"},
      {idx::VectorType::I64, Number(std::nan("")), "I64([0])"},
      {idx::VectorType::I64, Number(1e300), "I64([9223372036854775807])"},
      {idx::VectorType::I64, Number(-1e300), "I64([-9223372036854775808])"},
      {idx::VectorType::I64, Number(*sql::Decimal::parse("-7.9")), "I64([-7])"},
      {idx::VectorType::F32, Number(1e300), "F32([inf])"},
      {idx::VectorType::F32, Number(-1e300), "F32([-inf])"},
      {idx::VectorType::F32, Number(std::int64_t{3}), "F32([3.0])"},
      {idx::VectorType::F64, Number(*sql::Decimal::parse("1.5")), "F64([1.5])"},
      {idx::VectorType::I16, Number(std::int64_t{70000}), "I16([4464])"},
      {idx::VectorType::I16, Number(std::int64_t{40000}), "I16([-25536])"},
      {idx::VectorType::I32, Number(std::int64_t{4294967297}), "I32([1])"},
  };
  for (const Case& c : cases) {
    idx::Vector v = idx::Vector::with_capacity(c.type, 1);
    v.push_number(c.number);
    EXPECT_EQ(v.debug(), c.debug);
  }
}

TEST(Vector, QueryArrayChecksTheLengthFirstAndDoesNotFlatten) {
  // The array has both a wrong length and a bool; the length error must win. With dimension 3
  // below, the same array gets as far as the bool.
  auto three_for_two = idx::Vector::from_query_array(idx::VectorType::F64, 2, sql::Array{{n(1), Value(true), n(3)}});
  ASSERT_FALSE(three_for_two.has_value());
  EXPECT_EQ(three_for_two.error().to_string(), "Incorrect vector dimension (3). Expected a vector of 2 dimension.");
  auto with_bool = idx::Vector::from_query_array(idx::VectorType::F64, 3, sql::Array{{n(1), Value(true), n(3)}});
  ASSERT_FALSE(with_bool.has_value());
  EXPECT_EQ(with_bool.error().to_string(), "The vector element (true) is not a number.");
  // The inner array counts as one element, so the length 3 is accepted and [2] itself is then
  // refused as a non-number.
  auto nested = idx::Vector::from_query_array(idx::VectorType::F64, 3, sql::Array{{n(1), arr({n(2)}), n(3)}});
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().to_string(), "The vector element ([2]) is not a number.");
  auto ok = idx::Vector::from_query_array(idx::VectorType::I16, 2, sql::Array{{n(1), f(2.5)}});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)->debug(), "I16([1, 2])");
}

TEST(Vector, DocumentValuesFlattenDepthFirst) {
  // Unlike a query array, a document value is measured by its leaves: 2 + 1 = 3 here, although the
  // outer array has two elements.
  auto filled = idx::Vector::from_value(idx::VectorType::F64, 3, arr({arr({n(1), n(2)}), arr({n(3)})}));
  ASSERT_TRUE(filled.has_value());
  EXPECT_EQ(filled->debug(), "F64([1.0, 2.0, 3.0])");
  auto deep = idx::Vector::from_value(idx::VectorType::I32, 4, arr({n(1), arr({arr({n(2)}), n(3)}), n(4)}));
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->debug(), "I32([1, 2, 3, 4])");
  auto text = idx::Vector::from_value(idx::VectorType::F64, 1, Value(sql::Strand{"abc"}));
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().to_string(), "The value cannot be converted to a vector: abc");
  // The message names the leaf that failed, not the array around it, and prints the text without
  // quotes.
  auto inner_text = idx::Vector::from_value(idx::VectorType::F64, 2, arr({n(1), arr({Value(sql::Strand{"x"})})}));
  ASSERT_FALSE(inner_text.has_value());
  EXPECT_EQ(inner_text.error().to_string(), "The value cannot be converted to a vector: x");
  // An empty array is convertible but has no leaves, so it fails on the dimension.
  auto empty = idx::Vector::from_value(idx::VectorType::F64, 3, arr({}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().to_string(), "Incorrect vector dimension (0). Expected a vector of 3 dimension.");
}

TEST(Vector, OrderAndEquality) {
  using idx::Vector;
  const double nan = std::nan("");
  // The element type decides before the contents: F64 holding 9 sorts below F32 holding 1, and I16
  // holding 1 above I64 holding 9.
  EXPECT_EQ(idx::vector_compare(Vector{std::vector<double>{9}}, Vector{std::vector<float>{1}}), std::weak_ordering::less);
  EXPECT_EQ(idx::vector_compare(Vector{std::vector<std::int16_t>{1}}, Vector{std::vector<std::int64_t>{9}}),
            std::weak_ordering::greater);
  EXPECT_EQ(idx::vector_compare(Vector{std::vector<double>{1, 2}}, Vector{std::vector<double>{1, 2, 0}}), std::weak_ordering::less);
  EXPECT_EQ(idx::vector_compare(Vector{std::vector<std::int32_t>{-5}}, Vector{std::vector<std::int32_t>{3}}), std::weak_ordering::less);
  // The comparison ends at the first pair that cannot be ordered: the NaNs give equivalent, and 5
  // against 1 is not looked at.
  EXPECT_EQ(idx::vector_compare(Vector{std::vector<double>{nan, 5}}, Vector{std::vector<double>{nan, 1}}),
            std::weak_ordering::equivalent);
  // Equality is stricter than the order: NaN differs from itself, so two vectors may be equivalent
  // under vector_compare and still unequal. Code that mixes the two must allow for that.
  EXPECT_NE((Vector{std::vector<double>{nan}}), (Vector{std::vector<double>{nan}}));
  EXPECT_EQ((Vector{std::vector<double>{0.0}}), (Vector{std::vector<double>{-0.0}}));
  EXPECT_NE((Vector{std::vector<double>{1}}), (Vector{std::vector<float>{1}}));
}

}  // namespace engine_idx_trees_vector_test
}  // namespace tolvane
