// Bytes: a byte string.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvane::sql {

struct Bytes {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Bytes&) const = default;
};

}  // namespace tolvane::sql
