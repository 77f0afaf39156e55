#include "engine/sql/value/mock_iter.h"

#include <limits>

#include "engine/sql/value/id_gen.h"

namespace tolvane::sql {

std::optional<Thing> MockIter::next() {
  if (const auto* count = std::get_if<Mock::Count>(&mock_)) {
    if (counter_ >= count->count) return std::nullopt;
    ++counter_;
    return thing_rand(count->tb);
  }
  const auto& range = std::get<Mock::Range>(mock_);
  std::uint64_t n = 0;
  if (!started_) {
    if (range.from > range.to) return std::nullopt;
    n = range.from;
  } else {
    if (counter_ >= range.to) return std::nullopt;  // also stops at the largest number
    n = counter_ + 1;
  }
  // Number ids are signed: a range reaching past the largest one ends there rather than wrapping.
  if (n > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  started_ = true;
  counter_ = n;
  return Thing{range.tb, Id(std::int64_t(n))};
}

}  // namespace tolvane::sql
