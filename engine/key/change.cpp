/*
 * Builds the change-feed key and its range bounds from the field table of Cf, so that whole keys
 * and bounds follow one layout.
 */
#include "engine/key/change.h"

namespace tolvane::key {

Result<Key> change_key_prefix(std::string_view ns, std::string_view db) { return range_head(with_names<Cf>(ns, db)).finish(); }

Result<Key> change_key_table_suffix(std::string_view tb) {
  KeyWriter w;
  w.byte(kLevelByte).name(tb);
  return w.finish();
}

// Nothing follows the ten stamp bytes, so the result sorts before each complete entry carrying vs.
Result<Key> change_key_prefix_ts(std::string_view ns, std::string_view db, const kvs::Versionstamp& vs) {
  return range_head(with_names<Cf>(ns, db)).fixed(vs).finish();
}

Result<Key> change_key_suffix(std::string_view ns, std::string_view db) { return range_end(with_names<Cf>(ns, db)); }

Result<Key> Cf::encode() const { return encode_key(*this); }

}  // namespace tolvane::key
