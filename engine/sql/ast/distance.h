// Distance: the vector distance of a KNN operator and of an M-tree index, 8 kinds in this order:
// Chebyshev, Cosine, Euclidean, Hamming, Jaccard, Manhattan, Minkowski (with its order), Pearson.
#pragma once

#include <variant>

#include "engine/sql/arm.h"
#include "engine/sql/value/number.h"

namespace tolvane::sql {

namespace arms::distance {
TOLVANE_UNIT(Chebyshev);
TOLVANE_UNIT(Cosine);
TOLVANE_UNIT(Euclidean);
TOLVANE_UNIT(Hamming);
TOLVANE_UNIT(Jaccard);
TOLVANE_UNIT(Manhattan);
struct Minkowski {
  ::tolvane::sql::Number order;
  bool operator==(const Minkowski&) const = default;
};
TOLVANE_UNIT(Pearson);
}  // namespace arms::distance

struct Distance
    : std::variant<arms::distance::Chebyshev, arms::distance::Cosine, arms::distance::Euclidean,
                   arms::distance::Hamming, arms::distance::Jaccard, arms::distance::Manhattan,
                   arms::distance::Minkowski, arms::distance::Pearson> {
  using Chebyshev = arms::distance::Chebyshev;
  using Cosine = arms::distance::Cosine;
  using Euclidean = arms::distance::Euclidean;
  using Hamming = arms::distance::Hamming;
  using Jaccard = arms::distance::Jaccard;
  using Manhattan = arms::distance::Manhattan;
  using Minkowski = arms::distance::Minkowski;
  using Pearson = arms::distance::Pearson;

  using variant::variant;
  bool operator==(const Distance&) const = default;
};

}  // namespace tolvane::sql
