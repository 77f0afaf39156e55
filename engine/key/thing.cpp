/*
 * Encodes record keys and builds the range of one table's records, or its bare head, from the
 * record kind's field table.
 */
#include "engine/key/thing.h"

namespace tolvane::key {

KeyThing thing_key_new(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  return KeyThing{ns, db, tb, id};
}

Result<Key> key_thing_prefix(std::string_view ns, std::string_view db, std::string_view tb) {
  return range_begin(with_names<KeyThing>(ns, db, tb));
}

Result<Key> key_thing_suffix(std::string_view ns, std::string_view db, std::string_view tb) {
  return range_end(with_names<KeyThing>(ns, db, tb));
}

// Derived from the prefix, so head and range cannot drift apart; TRY returns early when a name is
// refused.
Result<Key> key_thing_head(std::string_view ns, std::string_view db, std::string_view tb) {
  Key head = TRY(key_thing_prefix(ns, db, tb));
  head.pop_back();  // the prefix's 0x00, below every id's first byte
  return head;
}

Result<Key> KeyThing::encode() const { return encode_key(*this); }

}  // namespace tolvane::key
