/*
 * Adds the default session length to an issue time, keeping its nanoseconds.
 */
#include "engine/dbs/session_expiry.h"

#include <limits>

namespace tolvane::dbs {

Result<sql::Datetime> default_session_expiry(sql::Datetime issued) {
  // Subtracting from the maximum avoids the signed overflow that testing the sum would risk.
  if (issued.secs > std::numeric_limits<std::int64_t>::max() - kDefaultSessionSeconds) {
    return fail(err::TimestampOverflow{"the session expiry is out of range"});
  }
  return sql::Datetime{issued.secs + kDefaultSessionSeconds, issued.nanos};
}

}  // namespace tolvane::dbs
