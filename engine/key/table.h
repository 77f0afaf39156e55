// The definition keys of one table, T = "/" "*" ns 0x00 "*" db 0x00 "*" tb 0x00, and their ranges.
//
//   TableRoot           T                     nothing stored: head of the table's keys
//   TableEvent          T "!ev" ev 0x00       an event definition
//   TableField          T "!fd" fd 0x00       a field definition
//   TableView           T "!ft" ft 0x00       the view ft that reads from this table
//   IndexDefinition     T "!ix" ix 0x00       an index definition
//   TableLq             T "!lq" lq(16)        a live query on the table
//   IndexFullTextState  T "!bs" ix 0x00       the state of full-text index ix (no "+" index head)
// Records are in thing.h, edges in graph.h, index entries and structures in index.h.
//
// The live-query range ends at T "!lq" FF*16 0x00, after every 16-byte id. TableLq keeps its
// separator bytes in `sep` ("/" "*" before ns, "*" before db, "*" before tb, "!" "l" "q"), as
// decoding finds them. Each kind's field table (field_table.h) gives its bytes, decoding and listing
// range. Records borrow their names. Plain functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::key {

struct TableRoot {
  static constexpr KeyCategory kCategory = KeyCategory::TableRoot;
  std::string_view ns, db, tb;
  static constexpr auto kFields = field::fields(field::tb_head(&TableRoot::ns, &TableRoot::db, &TableRoot::tb));
  Result<Key> encode() const;
};

struct TableEvent {
  static constexpr KeyCategory kCategory = KeyCategory::TableEvent;
  std::string_view ns, db, tb, ev;
  static constexpr auto kFields = field::fields(field::tb_head(&TableEvent::ns, &TableEvent::db, &TableEvent::tb),
                                                field::lit("!ev"), field::cut, field::name(&TableEvent::ev));
  Result<Key> encode() const;
};

struct TableField {
  static constexpr KeyCategory kCategory = KeyCategory::TableField;
  std::string_view ns, db, tb, fd;
  static constexpr auto kFields = field::fields(field::tb_head(&TableField::ns, &TableField::db, &TableField::tb),
                                                field::lit("!fd"), field::cut, field::name(&TableField::fd));
  Result<Key> encode() const;
};

struct TableView {
  static constexpr KeyCategory kCategory = KeyCategory::TableView;
  std::string_view ns, db, tb, ft;
  static constexpr auto kFields = field::fields(field::tb_head(&TableView::ns, &TableView::db, &TableView::tb),
                                                field::lit("!ft"), field::cut, field::name(&TableView::ft));
  Result<Key> encode() const;
};

struct IndexDefinition {
  static constexpr KeyCategory kCategory = KeyCategory::IndexDefinition;
  std::string_view ns, db, tb, ix;
  static constexpr auto kFields = field::fields(field::tb_head(&IndexDefinition::ns, &IndexDefinition::db, &IndexDefinition::tb),
                                                field::lit("!ix"), field::cut, field::name(&IndexDefinition::ix));
  Result<Key> encode() const;
};

struct TableLq {
  static constexpr KeyCategory kCategory = KeyCategory::TableLiveQuery;
  std::string_view ns, db, tb;
  sql::Uuid lq;
  std::array<std::uint8_t, 7> sep = {'/', '*', '*', '*', '!', 'l', 'q'};
  static constexpr auto kFields =
      field::fields(field::sep(&TableLq::sep, 0), field::sep(&TableLq::sep, 1), field::name(&TableLq::ns),
                    field::sep(&TableLq::sep, 2), field::name(&TableLq::db), field::sep(&TableLq::sep, 3),
                    field::name(&TableLq::tb), field::sep(&TableLq::sep, 4), field::sep(&TableLq::sep, 5),
                    field::sep(&TableLq::sep, 6), field::cut, field::uuid(&TableLq::lq));
  Result<Key> encode() const;
  // Past every 16-byte id: sixteen 0xFF bytes, then 0x00.
  static Result<Key> listing_end(const TableLq& owner);
};
// The key a table's live query is registered under, or Encode.
Result<Key> table_lq_key_try_encode(const TableLq& key);

struct IndexFullTextState {
  static constexpr KeyCategory kCategory = KeyCategory::IndexFullTextState;
  std::string_view ns, db, tb, ix;
  static constexpr auto kFields = field::fields(field::tb_head(&IndexFullTextState::ns, &IndexFullTextState::db, &IndexFullTextState::tb),
                                                field::lit("!bs"), field::cut, field::name(&IndexFullTextState::ix));
  Result<Key> encode() const;
};

// --- ranges [prefix, suffix) of one table's definitions ---

Result<Key> key_ev_prefix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> key_ev_suffix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> key_ft_prefix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> key_ft_suffix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> table_field_key_prefix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> table_field_key_suffix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> table_index_key_prefix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> table_index_key_suffix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> table_lq_key_prefix(std::string_view ns, std::string_view db, std::string_view tb);
// T "!lq" FF*16 0x00
Result<Key> table_lq_key_suffix(std::string_view ns, std::string_view db, std::string_view tb);

}  // namespace tolvane::key
