// KnnScanList: the candidate list of a nearest-neighbour condition that no vector index serves,
// filled record by record during the gathering pass over the table and read once before the
// answering pass: the record ids nearest to the query so far, grouped by distance (Number order,
// but every NaN after every number, as one distance: a distance that is not a number never ranks
// before one that is).
//
// A record is kept once, at the nearest distance it was offered at. While offering, ties with the
// k-th distance are kept (a group leaves only whole), so the choice among them does not depend on
// the order the records came in. The nearest set holds
// exactly k records (fewer when fewer were offered): the smallest distances, and among the records
// tied at the k-th distance those with the smallest ids. Shared by the executor and the record
// evaluations, all on the statement's thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "engine/sql/value/number.h"
#include "engine/sql/value/thing.h"

namespace tolvane::idx {

struct ThingLess {
  bool operator()(const sql::Thing& a, const sql::Thing& b) const;
};
using KnnThingSet = std::set<sql::Thing, ThingLess>;

class KnnScanList {
 public:
  explicit KnnScanList(std::uint64_t k) : k_(k) {}

  // Offers a record at distance `d`; kept when it may be among the nearest.
  void offer(const sql::Number& d, const sql::Thing& rid);
  // The records nearest to the query; the list keeps its contents.
  KnnThingSet nearest_set() const;

 private:
  struct NumberLess {
    bool operator()(const sql::Number& a, const sql::Number& b) const;
  };

  bool admits(const sql::Number& d) const;

  std::uint64_t k_;
  std::map<sql::Thing, sql::Number, ThingLess> distance_of_;
  std::map<sql::Number, KnnThingSet, NumberLess> buckets_;
};

}  // namespace tolvane::idx
