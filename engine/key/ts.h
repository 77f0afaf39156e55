// The database timestamp key: which versionstamp a database recorded at a moment.
//
//   ts_key := "/" "*" ns 0x00 "*" db 0x00 "!" "t" "s" ts:u64-big-endian
//
// ns and db are UTF-8 names, each ended by one 0x00 byte; ts is seconds since the Unix epoch, so
// the keys of one database sort by time. The value stored under a key is a 10-byte versionstamp.
// The prefix (everything before ts) sorts before every timestamp key of its database and after
// none of another database, because the 0x00 after each name separates "a" from "ab".
//
// A name holding a 0x00 byte could not be told from a shorter name and is refused with Encode.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/err/result.h"

namespace tolvane::key {

struct Ts {
  std::string_view ns;
  std::string_view db;
  std::uint64_t ts = 0;

  Result<std::vector<std::uint8_t>> encode() const;
};

// "/" "*" ns 0x00 "*" db 0x00 "!ts", with nothing after it.
Result<std::vector<std::uint8_t>> database_timestamp_key_prefix(std::string_view ns, std::string_view db);

}  // namespace tolvane::key
