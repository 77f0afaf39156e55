#include "engine/key/index.h"

namespace tolvane::key {

Result<Key> key_index_prefix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  return range_begin(with_names<IndexEntryKey>(ns, db, tb, ix));
}
Result<Key> key_index_suffix(std::string_view ns, std::string_view db, std::string_view tb, std::string_view ix) {
  return range_end(with_names<IndexEntryKey>(ns, db, tb, ix));
}
Result<Key> key_index_values_prefix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values) {
  return range_head(with_names<IndexEntryKey>(ns, db, tb, ix)).values(values).byte(kRangeStart).finish();
}
Result<Key> key_index_values_suffix(std::string_view ns, std::string_view db, std::string_view tb,
                                    std::string_view ix, std::span<const sql::Value> values) {
  return range_head(with_names<IndexEntryKey>(ns, db, tb, ix)).values(values).byte(kRangeEnd).finish();
}

}  // namespace tolvane::key
