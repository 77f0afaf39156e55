// BallBounds: what the M-tree may conclude about the objects of a ball (a routing object and its
// covering radius) from one distance to its centre, under the tree's distance.
//
// For a metric the triangle inequality gives both: an object of the ball lies at most d + r and
// at least d - r away from a point d away from the centre. The cosine distance (1 - cos) is no
// metric: two objects close to a third may be farther apart than the sum of their distances to
// it. It is, though, half the squared chord between the two unit vectors, and the chord is a
// metric, so the bounds are taken over chords: (sqrt(d) + sqrt(r))^2 and (sqrt(d) - sqrt(r))^2.
// A computed cosine distance is 1 minus a rounded dot product, and near 0 its square root
// magnifies that rounding, so each cosine bound is widened by a margin far above it; a wider
// ball only makes the tree visit more. Stored radii keep their meaning (a cosine distance).
// The metric bounds are widened too, by a relative margin: with huge elements the rounding of a
// distance is large in absolute terms, and a bound it pushed past a tied distance would lose it.
// A plain value; any thread.
#pragma once

#include "engine/idx/trees/vector.h"

namespace tolvane::idx {

class BallBounds {
 public:
  explicit BallBounds(const Distance& distance) : chordal_(distance.kind == Distance::Kind::Cosine) {}

  // No object of a ball of radius `radius` whose centre lies `to_centre` from a point lies
  // farther from that point.
  double farthest(double to_centre, double radius) const;
  // No object of that ball lies nearer to the point (never below 0).
  double nearest(double to_centre, double radius) const;

 private:
  bool chordal_;
};

}  // namespace tolvane::idx
