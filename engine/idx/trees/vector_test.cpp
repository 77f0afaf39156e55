#include "engine/idx/trees/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

TEST(Vector, DebugFormNamesTheKindAndKeepsFractions) {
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
  EXPECT_EQ((idx::Distance{K::Cosine, 1}), (idx::Distance{K::Cosine, 2}));
}

}  // namespace
}  // namespace tolvane
