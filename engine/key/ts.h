// The database timestamp key: which versionstamp a database recorded at a moment.
//
//   ts_key := "/" "*" ns 0x00 "*" db 0x00 "!" "t" "s" ts:u64-big-endian
//
// ns and db are UTF-8 names, each ended by one 0x00 byte; ts is seconds since the Unix epoch, so
// the keys of one database sort by time. The value stored under a key is a 10-byte versionstamp.
// The prefix (everything before ts) sorts before every timestamp key of its database and after
// none of another database, because the 0x00 after each name separates "a" from "ab".
//
// The listing range is [D "!ts", D "!ts" 0xFF): it starts right after the marker (a timestamp's
// first byte may be 0x00) and so misses only timestamps whose first byte is 0xFF.
//
// An empty name, or one holding a 0x00 byte, is refused with Encode. `sep` holds the separator
// bytes in key order ("/" "*" before ns, "*" before db, "!" "t" "s"), as decoding finds them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/key/category.h"
#include "engine/key/field_table.h"

namespace tolvane::key {

struct Ts {
  static constexpr KeyCategory kCategory = KeyCategory::DatabaseTimestamp;
  std::string_view ns;
  std::string_view db;
  std::uint64_t ts = 0;
  std::array<std::uint8_t, 6> sep = {'/', '*', '*', '!', 't', 's'};
  static constexpr auto kFields =
      field::fields(field::sep(&Ts::sep, 0), field::sep(&Ts::sep, 1), field::name(&Ts::ns), field::sep(&Ts::sep, 2),
                    field::name(&Ts::db), field::sep(&Ts::sep, 3), field::sep(&Ts::sep, 4), field::sep(&Ts::sep, 5),
                    field::cut, field::u64(&Ts::ts));
  Result<std::vector<std::uint8_t>> encode() const;
};

// D "!ts", with nothing after it.
Result<std::vector<std::uint8_t>> key_ts_prefix(std::string_view ns, std::string_view db);
// D "!ts" 0xFF.
Result<std::vector<std::uint8_t>> key_ts_suffix(std::string_view ns, std::string_view db);
// The same start key, under the name the transaction layer knows it by.
inline Result<std::vector<std::uint8_t>> database_timestamp_key_prefix(std::string_view ns, std::string_view db) {
  return key_ts_prefix(ns, db);
}

}  // namespace tolvane::key
