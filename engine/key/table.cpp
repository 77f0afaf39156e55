/*
 * Encodes the keys of one table's definitions and live queries and builds the ranges that list
 * them. A range function puts the three names into an otherwise empty record and lets the field
 * table write the part before the cut; a refused name comes back in the Result. Live queries have
 * an end of their own, since their ids are raw bytes and may begin with 0xFF.
 */
#include "engine/key/table.h"

namespace tolvane::key {

Result<Key> table_lq_key_try_encode(const TableLq& key) { return key.encode(); }

// A lone 0xFF, the usual end byte, would sort before any id that starts with 0xFF and cut it from
// the listing. Sixteen of them equal the highest id, and as the end is exclusive, the added 0x00
// makes the bound one byte longer, so that id still sorts below it.
Result<Key> TableLq::listing_end(const TableLq& owner) {
  std::array<std::uint8_t, 16> top;
  top.fill(kRangeEnd);
  return range_head(owner).fixed(top).byte(kRangeStart).finish();
}

// clang-format off
Result<Key> key_ev_prefix(std::string_view ns, std::string_view db, std::string_view tb) { return range_begin(with_names<TableEvent>(ns, db, tb)); }
Result<Key> key_ev_suffix(std::string_view ns, std::string_view db, std::string_view tb) { return range_end(with_names<TableEvent>(ns, db, tb)); }
Result<Key> key_ft_prefix(std::string_view ns, std::string_view db, std::string_view tb) { return range_begin(with_names<TableView>(ns, db, tb)); }
Result<Key> key_ft_suffix(std::string_view ns, std::string_view db, std::string_view tb) { return range_end(with_names<TableView>(ns, db, tb)); }
Result<Key> table_field_key_prefix(std::string_view ns, std::string_view db, std::string_view tb) { return range_begin(with_names<TableField>(ns, db, tb)); }
Result<Key> table_field_key_suffix(std::string_view ns, std::string_view db, std::string_view tb) { return range_end(with_names<TableField>(ns, db, tb)); }
Result<Key> table_index_key_prefix(std::string_view ns, std::string_view db, std::string_view tb) { return range_begin(with_names<IndexDefinition>(ns, db, tb)); }
Result<Key> table_index_key_suffix(std::string_view ns, std::string_view db, std::string_view tb) { return range_end(with_names<IndexDefinition>(ns, db, tb)); }
Result<Key> table_lq_key_prefix(std::string_view ns, std::string_view db, std::string_view tb) { return range_begin(with_names<TableLq>(ns, db, tb)); }
Result<Key> table_lq_key_suffix(std::string_view ns, std::string_view db, std::string_view tb) { return TableLq::listing_end(with_names<TableLq>(ns, db, tb)); }
// clang-format on

Result<Key> TableRoot::encode() const { return encode_key(*this); }
Result<Key> TableEvent::encode() const { return encode_key(*this); }
Result<Key> TableField::encode() const { return encode_key(*this); }
Result<Key> TableView::encode() const { return encode_key(*this); }
Result<Key> IndexDefinition::encode() const { return encode_key(*this); }
Result<Key> TableLq::encode() const { return encode_key(*this); }
Result<Key> IndexFullTextState::encode() const { return encode_key(*this); }

}  // namespace tolvane::key
