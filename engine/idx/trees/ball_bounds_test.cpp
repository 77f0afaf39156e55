// The bounds of a ball hold for every object in it, also under the cosine distance, where the
// triangle inequality does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/idx/trees/ball_bounds.h"
#include "engine/idx/trees/vector_distance.h"

namespace tolvane::idx {
namespace engine_idx_trees_ball_bounds_test {

VectorHandle f64(std::vector<double> v) {
  return std::make_shared<const Vector>(Vector{Vector::Elements(std::move(v))});
}

double between(const Distance& distance, const VectorHandle& a, const VectorHandle& b) {
  return distance_between(distance, a, b).value();
}

TEST(BallBounds, MetricsUseTheTriangleInequality) {
  const BallBounds bounds(Distance{});
  // Widened by a relative margin far above rounding, far below any gap that matters.
  EXPECT_GE(bounds.farthest(2.0, 0.5), 2.5);
  EXPECT_NEAR(bounds.farthest(2.0, 0.5), 2.5, 1e-9);
  EXPECT_LE(bounds.nearest(2.0, 0.5), 1.5);
  EXPECT_NEAR(bounds.nearest(2.0, 0.5), 1.5, 1e-9);
  EXPECT_EQ(bounds.nearest(0.5, 2.0), 0.0);
  // Huge distances round by far more than 1 in absolute terms: the bound stays below the tie.
  const double huge = 3e200;
  EXPECT_LT(bounds.nearest(huge + huge * 4e-16, huge * 1e-17), huge);
}

// [1, 0] and [0, 1] are each about 0.29 from [1, 1] but 1.0 apart: a ball around [1, 1] of
// radius 0.29 must reach 1.0 from [1, 0], and a point 1.0 from its centre may be 0 from its objects.
TEST(BallBounds, CosineBallsReachPastTheSumOfDistances) {
  const Distance cosine{Distance::Kind::Cosine, 0};
  const BallBounds bounds(cosine);
  const auto x = f64({1.0, 0.0});
  const auto centre = f64({1.0, 1.0});
  const auto y = f64({0.0, 1.0});
  const double half = between(cosine, x, centre);
  ASSERT_LT(half + half, between(cosine, x, y));
  EXPECT_GE(bounds.farthest(half, half), between(cosine, x, y));
  EXPECT_LE(bounds.nearest(between(cosine, x, y), half), half);
  EXPECT_EQ(bounds.nearest(0.0, 0.0), 0.0);
}

// Random points, centres and objects, many of them nearly parallel (where rounding weighs most):
// the object's computed distance lies within the bounds taken from the centre.
TEST(BallBounds, EveryObjectOfABallLiesWithinItsBounds) {
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> coord(-4.0, 4.0);
  std::uniform_real_distribution<double> nudge(-1e-7, 1e-7);
  for (const Distance& distance : {Distance{}, Distance{Distance::Kind::Cosine, 0}}) {
    SCOPED_TRACE(distance.to_string());
    const BallBounds bounds(distance);
    for (int round = 0; round < 20000; ++round) {
      std::vector<double> c(3);
      for (double& e : c) e = coord(rng);
      const auto near_or_far = [&](const std::vector<double>& from) {
        std::vector<double> v = from;
        const bool close = rng() % 2 == 0;
        for (double& e : v) e = close ? e + nudge(rng) : coord(rng);
        return v;
      };
      const auto centre = f64(c);
      const auto object = f64(near_or_far(c));
      const auto point = f64(near_or_far(c));
      const double radius = between(distance, centre, object);
      const double to_centre = between(distance, point, centre);
      const double to_object = between(distance, point, object);
      ASSERT_LE(to_object, bounds.farthest(to_centre, radius)) << round;
      ASSERT_GE(to_object, bounds.nearest(to_centre, radius)) << round;
    }
  }
}

}  // namespace engine_idx_trees_ball_bounds_test
}  // namespace tolvane::idx
