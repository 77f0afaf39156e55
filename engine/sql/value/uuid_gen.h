// New UUIDs: version 4 (random) and version 7 (Unix milliseconds first, so they sort by time), both
// from the operating system's random source.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/sql/value/uuid.h"

namespace tolvane::sql {

Uuid uuid_v4();
// Within one process later ids sort after earlier ones, also inside one millisecond: the 42 bits
// after the version (the variant bits between them) count up from a random start below 2^41 and
// carry into the timestamp when they run out; 32 random bits end it.
Uuid uuid_v7();
// The version 7 layout for a given time, counter (42 bits) and 32 random bits.
Uuid uuid_v7_from(std::uint64_t unix_ms, std::uint64_t counter, std::uint32_t random);
// The 36-character lowercase hyphenated text.
std::string uuid_text(const Uuid& uuid);

}  // namespace tolvane::sql
