// The RFC 3339 text of an instant in UTC, as results and the JSON bridge write it:
//   2024-01-02T03:04:05Z, 2024-01-02T03:04:05.120Z, .120001Z, .000000001Z
// The fraction appears only when there are nanoseconds, with 3, 6 or 9 digits (the fewest that hold
// it exactly). A year outside 0..9999 has its sign and at least four digits (+10000, -0001); a leap
// second (nanos of one second or more) is second 60 with the excess as its fraction.
// Pure; thread-safe.
#pragma once

#include <string>

#include "engine/sql/value/datetime.h"

namespace tolvane::sql {

std::string datetime_rfc3339(const Datetime& dt);

}  // namespace tolvane::sql
