// DistanceKeyLess: the order of distances as keys of a nearest-neighbour result map. Numbers
// compare numerically (so -0.0 and 0.0 are one key), every NaN is one key, ordered first: the
// last key of a map is then an ordinary number whenever it holds one. A strict weak order.
#pragma once

#include <cmath>

namespace tolvane::idx {

struct DistanceKeyLess {
  bool operator()(double a, double b) const {
    if (std::isnan(a)) return !std::isnan(b);
    if (std::isnan(b)) return false;
    return a < b;
  }
};

}  // namespace tolvane::idx
