// The change-feed key of one database and the ranges that read the feed.
//
//   Cf := "/" "*" ns 0x00 "*" db 0x00 "#" vs(10 raw bytes) "*" tb 0x00
//
// Entries sort by versionstamp, then by table. The writer composes a key as
// change_key_prefix, the versionstamp, then change_key_table_suffix; reading from vs on is
// [change_key_prefix_ts(vs), change_key_suffix), which misses only versionstamps whose first byte
// is 0xFF. `sep` holds the separator bytes in key order ("/" "*" before ns, "*" before db, "#"
// before vs, "*" before tb), as decoding finds them. Records borrow their names. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"

namespace tolvane::key {

struct Cf {
  static constexpr KeyCategory kCategory = KeyCategory::ChangeFeed;
  std::string_view ns;
  std::string_view db;
  kvs::Versionstamp vs{};
  std::string_view tb;
  std::array<std::uint8_t, 5> sep = {'/', '*', '*', '#', '*'};
  static constexpr auto kFields =
      field::fields(field::sep(&Cf::sep, 0), field::sep(&Cf::sep, 1), field::name(&Cf::ns), field::sep(&Cf::sep, 2),
                    field::name(&Cf::db), field::sep(&Cf::sep, 3), field::cut, field::stamp(&Cf::vs),
                    field::sep(&Cf::sep, 4), field::name(&Cf::tb));
  Result<Key> encode() const;
};

// D "#"
Result<Key> change_key_prefix(std::string_view ns, std::string_view db);
// "*" tb 0x00: what follows the versionstamp.
Result<Key> change_key_table_suffix(std::string_view tb);
// D "#" vs
Result<Key> change_key_prefix_ts(std::string_view ns, std::string_view db, const kvs::Versionstamp& vs);
// D "#" 0xFF
Result<Key> change_key_suffix(std::string_view ns, std::string_view db);

}  // namespace tolvane::key
