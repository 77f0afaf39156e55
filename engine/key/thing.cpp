#include "engine/key/thing.h"

namespace tolvane::key {

Result<Key> KeyThing::encode() const {
  KeyWriter w;
  w.byte(sep[0]).byte(sep[1]).name(ns).byte(sep[2]).name(db).byte(sep[3]).name(tb).byte(sep[4]).id(id);
  return w.finish();
}

KeyThing thing_key_new(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  return KeyThing{ns, db, tb, id};
}

Result<Key> key_thing_prefix(std::string_view ns, std::string_view db, std::string_view tb) {
  return table_head(ns, db, tb).byte(kLevelByte).byte(kRangeStart).finish();
}

Result<Key> key_thing_suffix(std::string_view ns, std::string_view db, std::string_view tb) {
  return table_head(ns, db, tb).byte(kLevelByte).byte(kRangeEnd).finish();
}

}  // namespace tolvane::key
