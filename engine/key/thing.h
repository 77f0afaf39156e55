// The record key and the range of a table's records.
//
//   KeyThing := "/" "*" ns 0x00 "*" db 0x00 "*" tb 0x00 "*" id
//
// id is the record Id in the ordered Id encoding (kind u32, then its payload), so the records of
// one table sort by id and lie in [T "*" 0x00, T "*" 0xFF): every id begins with the 0x00 of its
// kind index. The record stores the record's Value. KeyThing borrows its names and owns its Id;
// `sep` holds the separator bytes in key order, as decoding finds them. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"
#include "engine/sql/value/thing.h"

namespace tolvane::key {

struct KeyThing {
  static constexpr KeyCategory kCategory = KeyCategory::Thing;
  std::string_view ns, db, tb;
  sql::Id id;
  std::array<std::uint8_t, 5> sep = {'/', '*', '*', '*', '*'};
  static constexpr auto kFields =
      field::fields(field::sep(&KeyThing::sep, 0), field::sep(&KeyThing::sep, 1), field::name(&KeyThing::ns),
                    field::sep(&KeyThing::sep, 2), field::name(&KeyThing::db), field::sep(&KeyThing::sep, 3),
                    field::name(&KeyThing::tb), field::sep(&KeyThing::sep, 4), field::cut, field::id(&KeyThing::id));
  Result<Key> encode() const;
};

// The record key record of tb:id (the id copied).
KeyThing thing_key_new(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id);

Result<Key> key_thing_prefix(std::string_view ns, std::string_view db, std::string_view tb);  // T "*" 0x00
Result<Key> key_thing_suffix(std::string_view ns, std::string_view db, std::string_view tb);  // T "*" 0xFF
// T "*": what every record key of the table begins with, up to its id.
Result<Key> key_thing_head(std::string_view ns, std::string_view db, std::string_view tb);

}  // namespace tolvane::key
