// Iteration over the record ids of a mock: Count(tb, n) gives n random ids, Range(tb, first, last)
// gives tb:first to tb:last in ascending order (nothing when first > last).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/value/mock.h"
#include "engine/sql/value/thing.h"

namespace tolvane::sql {

class MockIter {
 public:
  explicit MockIter(Mock mock) : mock_(std::move(mock)) {}
  std::optional<Thing> next();

 private:
  Mock mock_;
  std::uint64_t counter_ = 0;  // Count: ids given so far; Range: the last number given
  bool started_ = false;       // Range: whether a number was given yet
};

}  // namespace tolvane::sql
