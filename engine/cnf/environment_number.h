// The settings read from environment variables as whole numbers share one reading: digits only
// (no sign, no space, nothing after), within 64 bits; each setting then applies its own least
// value and default.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::cnf {

// The number `text` holds under that rule; nullopt when unset, empty or anything else.
std::optional<std::uint64_t> whole_number(std::optional<std::string_view> text);

}  // namespace tolvane::cnf
