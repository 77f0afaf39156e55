// New UUIDs: version 4 (random) and version 7 (Unix milliseconds first, so they sort by time), both
// from the operating system's random source.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/sql/value/uuid.h"

namespace tolvane::sql {

Uuid uuid_v4();
// Within one process later ids sort after earlier ones, also inside one millisecond: the twelve
// bits after the version count up from a random start and carry into the timestamp when they run out.
Uuid uuid_v7();
// The version 7 layout for a given time, counter (12 bits) and 62 random bits.
Uuid uuid_v7_from(std::uint64_t unix_ms, std::uint16_t counter, std::uint64_t random);
// The 36-character lowercase hyphenated text.
std::string uuid_text(const Uuid& uuid);

}  // namespace tolvane::sql
