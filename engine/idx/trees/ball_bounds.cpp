#include "engine/idx/trees/ball_bounds.h"

#include <cmath>

namespace tolvane::idx {

namespace {

// Far above the rounding of a cosine distance between vectors of any dimension an index takes
// (a dot product of unit vectors errs by about the dimension times 1e-16).
constexpr double kCosineMargin = 1e-9;

// For a metric, the part of d + r by which each bound is widened: far above the rounding of the
// distances it is taken from, so an object tied with the k-th nearest (or nearer) is never ruled
// out by a bound one rounding too high, however large the distances are.
constexpr double kMetricMargin = 1e-12;

}  // namespace

double BallBounds::farthest(double to_centre, double radius) const {
  if (!chordal_) return (to_centre + radius) * (1 + kMetricMargin);
  const double chords = std::sqrt(to_centre + kCosineMargin) + std::sqrt(radius + kCosineMargin);
  return chords * chords + kCosineMargin;
}

double BallBounds::nearest(double to_centre, double radius) const {
  if (!chordal_) {
    const double bound = to_centre - radius - (to_centre + radius) * kMetricMargin;
    return bound >= 0 ? bound : 0.0;
  }
  const double near = to_centre - kCosineMargin;
  if (!(near > 0)) return 0.0;
  const double gap = std::sqrt(near) - std::sqrt(radius + kCosineMargin);
  if (!(gap > 0)) return 0.0;
  const double bound = gap * gap - kCosineMargin;
  return bound >= 0 ? bound : 0.0;
}

}  // namespace tolvane::idx
