// Uuid: 16 bytes in the usual UUID byte order.
#pragma once

#include <array>
#include <cstdint>

namespace tolvane::sql {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  bool operator==(const Uuid&) const = default;
};

}  // namespace tolvane::sql
