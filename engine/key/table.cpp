#include "engine/key/table.h"

namespace tolvane::key {
namespace {

constexpr std::string_view kEvent = "!ev";
constexpr std::string_view kField = "!fd";
constexpr std::string_view kView = "!ft";
constexpr std::string_view kIndex = "!ix";
constexpr std::string_view kLiveQuery = "!lq";
constexpr std::string_view kFullTextState = "!bs";
constexpr std::size_t kLiveQueryIdBytes = 16;

Result<Key> definition(std::string_view ns, std::string_view db, std::string_view tb, std::string_view marker,
                       std::string_view name) {
  return table_head(ns, db, tb).marker(marker).name(name).finish();
}

Result<Key> bound(std::string_view ns, std::string_view db, std::string_view tb, std::string_view marker,
                  std::uint8_t last) {
  return table_head(ns, db, tb).marker(marker).byte(last).finish();
}

}  // namespace

Result<Key> TableRoot::encode() const { return table_head(ns, db, tb).finish(); }
Result<Key> TableEvent::encode() const { return definition(ns, db, tb, kEvent, ev); }
Result<Key> TableField::encode() const { return definition(ns, db, tb, kField, fd); }
Result<Key> TableView::encode() const { return definition(ns, db, tb, kView, ft); }
Result<Key> IndexDefinition::encode() const { return definition(ns, db, tb, kIndex, ix); }
Result<Key> IndexFullTextState::encode() const { return definition(ns, db, tb, kFullTextState, ix); }

Result<Key> TableLq::encode() const {
  KeyWriter w;
  w.byte(sep[0]).byte(sep[1]).name(ns).byte(sep[2]).name(db).byte(sep[3]).name(tb);
  w.byte(sep[4]).byte(sep[5]).byte(sep[6]).fixed(lq.bytes);
  return w.finish();
}

Result<Key> table_lq_key_try_encode(const TableLq& key) { return key.encode(); }

// A listing is the pair of bounds around one marker.
#define TOLVANE_TABLE_RANGE(prefix, suffix, marker)                                   \
  Result<Key> prefix(std::string_view ns, std::string_view db, std::string_view tb) { \
    return bound(ns, db, tb, marker, kRangeStart);                                    \
  }                                                                                   \
  Result<Key> suffix(std::string_view ns, std::string_view db, std::string_view tb) { \
    return bound(ns, db, tb, marker, kRangeEnd);                                      \
  }

TOLVANE_TABLE_RANGE(key_ev_prefix, key_ev_suffix, kEvent)
TOLVANE_TABLE_RANGE(key_ft_prefix, key_ft_suffix, kView)
TOLVANE_TABLE_RANGE(table_field_key_prefix, table_field_key_suffix, kField)
TOLVANE_TABLE_RANGE(table_index_key_prefix, table_index_key_suffix, kIndex)

#undef TOLVANE_TABLE_RANGE

Result<Key> table_lq_key_prefix(std::string_view ns, std::string_view db, std::string_view tb) {
  return bound(ns, db, tb, kLiveQuery, kRangeStart);
}
Result<Key> table_lq_key_suffix(std::string_view ns, std::string_view db, std::string_view tb) {
  // Past every 16-byte id: sixteen 0xFF bytes, then 0x00.
  const std::array<std::uint8_t, kLiveQueryIdBytes> top = [] {
    std::array<std::uint8_t, kLiveQueryIdBytes> a;
    a.fill(kRangeEnd);
    return a;
  }();
  return table_head(ns, db, tb).marker(kLiveQuery).fixed(top).byte(kRangeStart).finish();
}

}  // namespace tolvane::key
