// The datastore's wall clock: milliseconds since 1970-01-01T00:00:00Z, read from the system on
// every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace tolvane::kvs {

// Whole seconds times 1000 plus the whole milliseconds of the rest; a time before 1970 gives the
// message "Clock may have gone backwards: " and by how much.
std::expected<std::uint64_t, std::string> clock_millis(std::chrono::system_clock::time_point at);

// The current reading. A system time before 1970 is logged as a warning and reads as 0, so that a
// wrong clock never stops the datastore.
std::uint64_t system_clock_now();

}  // namespace tolvane::kvs
