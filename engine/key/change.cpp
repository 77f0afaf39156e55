#include "engine/key/change.h"

namespace tolvane::key {

Result<Key> Cf::encode() const {
  KeyWriter w;
  w.byte(sep[0]).byte(sep[1]).name(ns).byte(sep[2]).name(db).byte(sep[3]).fixed(vs).byte(sep[4]).name(tb);
  return w.finish();
}

Result<Key> change_key_prefix(std::string_view ns, std::string_view db) {
  return database_head(ns, db).byte(kChangeByte).finish();
}

Result<Key> change_key_table_suffix(std::string_view tb) {
  KeyWriter w;
  w.byte(kLevelByte).name(tb);
  return w.finish();
}

Result<Key> change_key_prefix_ts(std::string_view ns, std::string_view db, const kvs::Versionstamp& vs) {
  return database_head(ns, db).byte(kChangeByte).fixed(vs).finish();
}

Result<Key> change_key_suffix(std::string_view ns, std::string_view db) {
  return database_head(ns, db).byte(kChangeByte).byte(kRangeEnd).finish();
}

}  // namespace tolvane::key
