// Duration: a span of time, whole seconds plus nanoseconds (nanos stays below 1,000,000,000).
#pragma once

#include <cstdint>

namespace tolvane::sql {

struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
  bool operator==(const Duration&) const = default;
};

}  // namespace tolvane::sql
