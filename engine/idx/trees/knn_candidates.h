// KnnCandidates: the bounded result list of a nearest-neighbour search through an M-tree: the doc
// ids found so far, grouped by their distance to the query (DistanceKeyLess order).
//
// A doc id is kept once, at the nearest distance it was offered at. Ties with the k-th distance
// are kept: a distance equal to the farthest kept one is accepted once the list is full, and a
// group leaves only whole, when the groups nearer than it hold k ids without it. The result is
// then every kept id up to and including the group that reaches k, so it may exceed k by the ids
// tied at the k-th distance; within a group the smaller ids come first. A plain value of one
// search.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/idx/trees/distance_key_order.h"
#include "engine/idx/trees/doc_id_bitmap.h"

namespace tolvane::idx {

// A doc id of a search's result with the distance it was found at.
struct RankedDoc {
  double distance;
  std::uint64_t doc;
};

class KnnCandidates {
 public:
  explicit KnnCandidates(std::uint64_t k) : k_(k) {}

  // Whether something at distance `d` could be among the result.
  bool accepts(double d) const;
  // Keeps the ids at `d`, then lets the farthest group go when it is no longer needed.
  void admit(double d, const DocIdBitmap& docs);
  // The kept ids, nearest first.
  std::vector<std::uint64_t> into_doc_ids() &&;
  // The same ids with their distances.
  std::vector<RankedDoc> into_ranked() &&;

  std::uint64_t len() const { return static_cast<std::uint64_t>(distance_of_.size()); }

 private:
  void evict();

  std::uint64_t k_;
  std::unordered_map<std::uint64_t, double> distance_of_;
  std::map<double, DocIdBitmap, DistanceKeyLess> buckets_;
};

}  // namespace tolvane::idx
