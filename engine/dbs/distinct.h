// DistinctFilter: the record ids already handed on in one iteration, so that a record that two
// index accesses of one plan both find reaches the document pipeline once. Members are the
// record ids' key bytes (table and id, no namespace or database); the set only grows and lives as
// long as the iteration. Threads: one owner.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/dbs/iterable.h"

namespace tolvane::dbs {

class DistinctFilter {
 public:
  // True when the record's id was seen before in this iteration; otherwise it is remembered and
  // the answer is false. A record without an id always passes and is not remembered, and so does
  // one whose id has no key bytes (such a record cannot have been stored either).
  bool check_processed(const ProcessedRecord& record);
  std::size_t size() const { return seen_.size(); }

 private:
  std::set<std::vector<std::uint8_t>> seen_;
};

}  // namespace tolvane::dbs
