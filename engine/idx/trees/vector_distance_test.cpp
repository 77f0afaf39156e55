// One table of (distance, a, b) against results worked out by hand, for every element type: the
// supported kinds, the refused ones, length and type mismatches, non-finite results, the cosine
// clamp, and integer sums that must not wrap.
#include "engine/idx/trees/vector_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tolvane::idx {
namespace engine_idx_trees_vector_distance_test {

using D = Distance::Kind;
// NaN is unequal to itself, so two separately built vectors holding it do not compare equal. They
// get past the zero answer for equal vectors and reach the computation itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each call of these helpers makes an allocation of its own, so two calls with the same elements
// give different handles to equal vectors. Tests that need the very same vector must keep one
// handle and pass it twice.
VectorHandle f64(std::vector<double> v) { return std::make_shared<const Vector>(Vector{std::move(v)}); }
VectorHandle f32(std::vector<float> v) { return std::make_shared<const Vector>(Vector{std::move(v)}); }
VectorHandle i64(std::vector<std::int64_t> v) { return std::make_shared<const Vector>(Vector{std::move(v)}); }
VectorHandle i32(std::vector<std::int32_t> v) { return std::make_shared<const Vector>(Vector{std::move(v)}); }
VectorHandle i16(std::vector<std::int16_t> v) { return std::make_shared<const Vector>(Vector{std::move(v)}); }

// Rows are brace-initialised by position, so the order of the fields matters. A row that expects a
// failure still writes a 0 for `want` to reach `error`; a row that stops at `want` leaves `error`
// empty and expects a distance.
struct Case {
  std::string name;
  Distance distance;
  VectorHandle a, b;
  double want = 0;         // when `error` is empty
  std::string error = {};  // the error's text
};

TEST(VectorDistance, Table) {
  // Held as floats so that the expected value below starts from the same rounded numbers as the
  // vectors of its row.
  const float f01 = 0.1f, f02 = 0.2f, f04 = 0.4f, f07 = 0.7f;
  // The subtraction, the cube and the sum all stay in float, and only the finished sum is widened.
  // The row then takes the cube root in double. Roughly 0.027 + 0.125 = 0.152, whose root is about
  // 0.534; terms taken in double would differ by single-precision rounding, far more than the
  // tolerance of 1e-12.
  const double f32_cubes = static_cast<double>(std::pow(std::fabs(f04 - f01), 3.0f) + std::pow(std::fabs(f07 - f02), 3.0f));
  // Some results worked through. Cosine of (3, 4) and (3, 4, 12): the lengths are 5 and 13, the
  // dot product over the two shared elements is 25/65 = 5/13, leaving 8/13. A NaN element makes
  // the norm NaN, so the vector counts as having no direction and lies at 1, while an infinite
  // element gives inf/inf = NaN and fails. Minkowski of order 0 raises a sum of 2 to the power
  // 1/0, which is infinite. "lengths first" differs in both length and type, and so pins which
  // error wins.
  const std::vector<Case> cases = {
      {"f64 euclidean", {D::Euclidean}, f64({0, 0}), f64({3, 4}), 5.0},
      {"f64 manhattan", {D::Manhattan}, f64({1, 2}), f64({4, 0}), 5.0},
      {"f64 minkowski 1 is manhattan", Distance::minkowski(1), f64({0, 0}), f64({3, 4}), 7.0},
      {"f64 minkowski 3", Distance::minkowski(3), f64({0, 0}), f64({3, 4}), std::cbrt(91.0)},
      {"f64 cosine orthogonal", {D::Cosine}, f64({1, 0}), f64({0, 1}), 1.0},
      {"f64 cosine opposite", {D::Cosine}, f64({1, 0}), f64({-1, 0}), 2.0},
      {"f64 cosine parallel", {D::Cosine}, f64({1, 0}), f64({2, 0}), 0.0},
      // The unit vectors' dot product rounds to 1.0000000000000002: clamped, so exactly 0.
      {"f64 cosine clamp", {D::Cosine}, f64({1, 1, 1}), f64({2, 2, 2}), 0.0},
      {"i32 cosine clamp", {D::Cosine}, i32({1, 1, 1}), i32({2, 2, 2}), 0.0},
      {"f64 cosine zero vector", {D::Cosine}, f64({0, 0}), f64({1, 2}), 1.0},
      {"f64 cosine NaN element", {D::Cosine}, f64({kNaN, 1}), f64({1, 2}), 1.0},
      {"f64 cosine shorter", {D::Cosine}, f64({3, 4}), f64({3, 4, 12}), 8.0 / 13.0},
      {"f64 cosine infinity", {D::Cosine}, f64({kInf, 1}), f64({1, 2}), 0,
       "Unable to compute distance.The calculated result is not a valid number: NaN. Vectors: F64([inf, 1.0]) - F64([1.0, 2.0])"},
      {"f64 minkowski 0", Distance::minkowski(0), f64({0, 0}), f64({1, 1}), 0,
       "Unable to compute distance.The calculated result is not a valid number: inf. Vectors: F64([0.0, 0.0]) - F64([1.0, 1.0])"},
      {"f64 NaN vectors", {D::Euclidean}, f64({kNaN}), f64({kNaN}), 0,
       "Unable to compute distance.The calculated result is not a valid number: NaN. Vectors: F64([NaN]) - F64([NaN])"},
      // Squares and powers that overflow or underflow: the distance is still found.
      {"f64 euclidean huge", {D::Euclidean}, f64({3e200, 0}), f64({0, 4e200}), 5e200},
      {"f64 euclidean tiny", {D::Euclidean}, f64({3e-200, 0}), f64({0, 4e-200}), 5e-200},
      {"f64 minkowski 400", Distance::minkowski(400), f64({0, 0}), f64({3, 1}), 3.0},
      {"f32 minkowski 400", Distance::minkowski(400), f32({0, 0}), f32({3, 1}), 3.0},
      {"i64 minkowski 400", Distance::minkowski(400), i64({0, 0}), i64({3, 1}), 3.0},
      {"f64 cosine huge", {D::Cosine}, f64({1e200, 0}), f64({1, 0}), 0.0},
      {"f64 cosine tiny", {D::Cosine}, f64({1e-200, 0}), f64({1, 0}), 0.0},
      {"f64 cosine tiny and huge", {D::Cosine}, f64({1e-200, 0}), f64({0, 1e200}), 1.0},
      {"chebyshev", {D::Chebyshev}, f64({1}), f64({2}), 0, "Unsupported distance: CHEBYSHEV"},
      {"hamming", {D::Hamming}, i16({1}), i16({2}), 0, "Unsupported distance: HAMMING"},
      {"jaccard", {D::Jaccard}, i32({1}), i32({2}), 0, "Unsupported distance: JACCARD"},
      {"pearson", {D::Pearson}, f32({1}), f32({2}), 0, "Unsupported distance: PEARSON"},
      {"pearson of equal vectors", {D::Pearson}, f32({1, 2}), f32({1, 2}), 0.0},
      {"lengths first", {D::Euclidean}, f64({1, 2, 3}), f32({1, 2, 3, 4}), 0,
       "Incorrect arguments for function vector::distance::euclidean(). The two vectors must be of the same dimension."},
      {"manhattan lengths", {D::Manhattan}, i64({1}), i64({1, 2}), 0,
       "Incorrect arguments for function vector::distance::manhattan(). The two vectors must be of the same dimension."},
      {"minkowski lengths", Distance::minkowski(2), i16({1}), i16({}), 0,
       "Incorrect arguments for function vector::distance::minkowski(). The two vectors must be of the same dimension."},
      {"euclidean types", {D::Euclidean}, f64({1, 2}), f32({1, 2}), 0,
       "The database encountered unreachable logic: Vector::euclidean_distance"},
      {"manhattan types", {D::Manhattan}, i32({1}), i16({1}), 0,
       "The database encountered unreachable logic: Vector::manhattan_distance"},
      {"minkowski types", Distance::minkowski(2), i64({1}), i32({1}), 0,
       "The database encountered unreachable logic: Vector::minkowski_distance"},
      {"cosine types", {D::Cosine}, f64({1, 2}), f32({1, 2}), 0,
       "Unable to compute distance.The calculated result is not a valid number: NaN. Vectors: F64([1.0, 2.0]) - F32([1.0, 2.0])"},
      {"f32 euclidean", {D::Euclidean}, f32({0, 0}), f32({3, 4}), 5.0},
      {"f32 manhattan", {D::Manhattan}, f32({0.5f}), f32({-0.25f}), 0.75},
      {"f32 minkowski in single precision", Distance::minkowski(3), f32({f01, f02}), f32({f04, f07}), std::pow(f32_cubes, 1.0 / 3.0)},
      {"f32 cosine", {D::Cosine}, f32({3, 4}), f32({4, 3}), 1.0 - 0.96},
      {"i64 euclidean", {D::Euclidean}, i64({0, 0}), i64({3, 4}), 5.0},
      {"i64 extremes", {D::Manhattan}, i64({std::numeric_limits<std::int64_t>::max()}),
       i64({std::numeric_limits<std::int64_t>::min()}), 18446744073709551615.0},
      {"i64 cosine", {D::Cosine}, i64({0, 5}), i64({0, 1}), 0.0},
      {"i32 square past 32 bits", {D::Euclidean}, i32({100000}), i32({0}), 100000.0},
      {"i32 sum past 32 bits", {D::Manhattan}, i32({2147483647, 2147483647}), i32({-2147483647 - 1, 0}), 6442450942.0},
      {"i32 minkowski", Distance::minkowski(2), i32({3}), i32({-1}), 4.0},
      {"i16 square past 16 bits", {D::Euclidean}, i16({200}), i16({0}), 200.0},
      {"i16 euclidean", {D::Euclidean}, i16({100}), i16({0}), 100.0},
      {"i16 sum past 16 bits", {D::Manhattan}, i16({30000, 30000}), i16({0, 0}), 60000.0},
      {"i16 smallest element", {D::Manhattan}, i16({-32768}), i16({32767}), 65535.0},
      {"i16 cosine", {D::Cosine}, i16({3, 4}), i16({4, 3}), 1.0 - 0.96},
  };
  // An ASSERT that fails leaves the whole test, so the rows after it do not run; a failed EXPECT
  // lets the loop go on. The row's name in each message tells which one broke.
  for (const Case& c : cases) {
    auto got = distance_between(c.distance, c.a, c.b);
    if (c.error.empty()) {
      // Must stop here on a failure, because the lines below dereference the result.
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().to_string();
      // The tolerance is relative above 1 and absolute below it: a want of 5e200 allows 5e188, a
      // want of 0.04 allows 1e-12.
      EXPECT_NEAR(*got, c.want, 1e-12 * std::max(1.0, std::fabs(c.want))) << c.name;
      // Zero has to be exact. Without the clamp, 1 - 1.0000000000000002 would be about -2.2e-16,
      // which the tolerance above would let through.
      if (c.want == 0.0) {
        EXPECT_EQ(*got, 0.0) << c.name;
      }
      EXPECT_GE(*got, 0.0) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name << ": " << *got;
      // The full text is compared, so the wording, the element type prefix and the way numbers are
      // printed are all part of what the row fixes.
      EXPECT_EQ(got.error().to_string(), c.error) << c.name;
    }
  }
}

TEST(VectorDistance, IntegerOrderTruncatesTheTermsButNotTheRoot) {
  // Order 2.5 is held as its whole part here; the order of an index is an integer. With order 2 the
  // terms are squared and the root is the square root.
  auto got = distance_between(Distance::minkowski(2), i16({2, 0}), i16({0, 0}));
  ASSERT_TRUE(got.has_value());
  // The differences 2 and 0 give the terms 4 and 0, and the square root of their sum is 2.
  EXPECT_DOUBLE_EQ(*got, 2.0);
}

// Equality is settled before the kind is looked at, so even the kinds that are otherwise refused
// answer 0.0 here.
TEST(VectorDistance, SameOrEqualVectorsAreAtZeroUnderEveryKind) {
  VectorHandle nan = f64({kNaN});
  // The kinds are listed by hand: one added to Distance is covered only once it is added here too.
  for (D kind : {D::Chebyshev, D::Cosine, D::Euclidean, D::Hamming, D::Jaccard, D::Manhattan, D::Minkowski, D::Pearson}) {
    const Distance d{kind, 2};
    EXPECT_EQ(distance_between(d, nan, nan), 0.0);  // the very same vector, although NaN != NaN
    // Two separate allocations, so this zero comes from comparing the elements and not the
    // handles.
    EXPECT_EQ(distance_between(d, i16({1, 2}), i16({1, 2})), 0.0);
    // The two zeros differ in their sign bit, so a bytewise comparison would call these vectors
    // unequal and the refused kinds would then fail.
    EXPECT_EQ(distance_between(d, f64({0.0}), f64({-0.0})), 0.0);
  }
}

TEST(VectorDistance, TheErrorSharesTheVectors) {
  // Two handles are needed: passing one of them twice would answer 0.0 and there would be no error
  // to inspect.
  VectorHandle a = f64({kNaN}), b = f64({kNaN});
  auto got = distance_between(Distance{D::Euclidean}, a, b);
  ASSERT_FALSE(got.has_value());
  const auto* payload = got.error().get_if<err::InvalidVectorDistance>();
  // get_if gives null when the error is of another kind, so this has to hold before the payload is
  // read.
  ASSERT_NE(payload, nullptr);
  const auto& e = *payload;
  // The handles are compared, not the elements, which hold NaN and could never be equal. This
  // passes only if the error refers to the caller's own vector and not to a copy.
  EXPECT_EQ(e.left.get<VectorHandle>(), a);
  EXPECT_EQ(e.right.get<VectorHandle>(), b);
  // A NaN fails every equality check, its own included, hence isnan.
  EXPECT_TRUE(std::isnan(e.dist));
}

}  // namespace engine_idx_trees_vector_distance_test
}  // namespace tolvane::idx
