#include "engine/idx/trees/ball_bounds.h"

#include <cmath>

namespace tolvane::idx {

namespace {

// Far above the rounding of a cosine distance between vectors of any dimension an index takes
// (a dot product of unit vectors errs by about the dimension times 1e-16).
constexpr double kCosineMargin = 1e-9;

}  // namespace

double BallBounds::farthest(double to_centre, double radius) const {
  if (!chordal_) return to_centre + radius;
  const double chords = std::sqrt(to_centre + kCosineMargin) + std::sqrt(radius + kCosineMargin);
  return chords * chords + kCosineMargin;
}

double BallBounds::nearest(double to_centre, double radius) const {
  if (!chordal_) {
    const double bound = to_centre - radius;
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
