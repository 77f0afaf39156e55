// ULIDs: 48 bits of Unix milliseconds and 80 random bits from the operating system's random source,
// written as 26 characters of Crockford's base 32 (upper case), so they sort by time as texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tolvane::sql {

std::string ulid_new();
// The text of a given time and 10 random bytes.
std::string ulid_text(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random);

}  // namespace tolvane::sql
