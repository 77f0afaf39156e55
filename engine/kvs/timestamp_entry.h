// TimestampEntry: one timestamp entry of a database, read back: the second it was recorded for
// and the versionstamp the database was at then (key/ts.h holds its key).
#pragma once

#include <cstdint>

#include "engine/key/kv.h"

namespace tolvane::kvs {

struct TimestampEntry {
  std::uint64_t ts = 0;  // seconds since the Unix epoch
  Versionstamp vs{};
  friend bool operator==(const TimestampEntry&, const TimestampEntry&) = default;
};

}  // namespace tolvane::kvs
