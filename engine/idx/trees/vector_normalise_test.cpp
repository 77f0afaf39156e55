// Unit-length copies of vectors of every element type, and the zeros of a vector without a norm.
#include "engine/idx/trees/vector_normalise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tolvane::idx {
namespace engine_idx_trees_vector_normalise_test {

TEST(VectorNormalise, EveryTypeDividesByTheNorm) {
  const std::vector<double> unit = {0.6, 0.8};
  EXPECT_EQ(vector_normalised(Vector{std::vector<double>{3, 4}}), unit);
  EXPECT_EQ(vector_normalised(Vector{std::vector<float>{3, 4}}), unit);
  EXPECT_EQ(vector_normalised(Vector{std::vector<std::int64_t>{0, 5}}), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(vector_normalised(Vector{std::vector<std::int32_t>{3, 4}}), unit);
  EXPECT_EQ(vector_normalised(Vector{std::vector<std::int16_t>{3, 4}}), unit);
  EXPECT_EQ(vector_i16_normalise(std::vector<std::int16_t>{-32768}, 32768.0), std::vector<double>{-1.0});
  EXPECT_EQ(vector_i16_normalise({}, 1.0), std::vector<double>{});
  EXPECT_EQ(vector_divide_i32(std::vector<std::int32_t>{3, 4}, 5.0), unit);
  EXPECT_EQ(vector_divide_f64(std::vector<double>{3, 4}, 5.0), unit);
}

TEST(VectorNormalise, NoNormGivesZeros) {
  EXPECT_EQ(vector_normalised(Vector{std::vector<std::int16_t>{0, 0, 0}}), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(vector_normalised(Vector{std::vector<double>{std::nan(""), 1}}), (std::vector<double>{0, 0}));
  EXPECT_EQ(vector_normalised(Vector{std::vector<float>{}}), std::vector<double>{});
  // The norm of I16 elements is taken in doubles: no 16-bit square wraps.
  EXPECT_DOUBLE_EQ(vector_norm(Vector{std::vector<std::int16_t>{-32768, 0}}), 32768.0);
}

}  // namespace engine_idx_trees_vector_normalise_test
}  // namespace tolvane::idx
