// Datetime: an instant in UTC with nanosecond precision.
//
// Held as whole seconds since 1970-01-01T00:00:00Z (negative before) and the nanoseconds within
// that second, which is what the stored form writes. The nanoseconds are normally below
// 1,000,000,000; a leap second is carried as 1,000,000,000 or more on the last second of a minute.
// Ordering by (secs, nanos) is chronological order.
#pragma once

#include <cstdint>

namespace tolvane::sql {

struct Datetime {
  std::int64_t secs = 0;
  std::uint32_t nanos = 0;
  bool operator==(const Datetime&) const = default;
};

}  // namespace tolvane::sql
