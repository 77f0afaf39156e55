// When a session token expires unless its definition says otherwise: one hour after it was issued.
#pragma once

#include <cstdint>

#include "engine/err/result.h"
#include "engine/sql/value/datetime.h"

namespace tolvane::dbs {

inline constexpr std::int64_t kDefaultSessionSeconds = 3600;

// `issued` plus one hour. TimestampOverflow for an instant whose hour later cannot be represented.
Result<sql::Datetime> default_session_expiry(sql::Datetime issued);

}  // namespace tolvane::dbs
