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
// decoding finds them. Records borrow their names. Plain functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/key_writer.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::key {

struct TableRoot {
  static constexpr KeyCategory kCategory = KeyCategory::TableRoot;
  std::string_view ns, db, tb;
  Result<Key> encode() const;
};

struct TableEvent {
  static constexpr KeyCategory kCategory = KeyCategory::TableEvent;
  std::string_view ns, db, tb, ev;
  Result<Key> encode() const;
};

struct TableField {
  static constexpr KeyCategory kCategory = KeyCategory::TableField;
  std::string_view ns, db, tb, fd;
  Result<Key> encode() const;
};

struct TableView {
  static constexpr KeyCategory kCategory = KeyCategory::TableView;
  std::string_view ns, db, tb, ft;
  Result<Key> encode() const;
};

struct IndexDefinition {
  static constexpr KeyCategory kCategory = KeyCategory::IndexDefinition;
  std::string_view ns, db, tb, ix;
  Result<Key> encode() const;
};

struct TableLq {
  static constexpr KeyCategory kCategory = KeyCategory::TableLiveQuery;
  std::string_view ns, db, tb;
  sql::Uuid lq;
  std::array<std::uint8_t, 7> sep = {'/', '*', '*', '*', '!', 'l', 'q'};
  Result<Key> encode() const;
};
// The key a table's live query is registered under, or Encode.
Result<Key> table_lq_key_try_encode(const TableLq& key);

struct IndexFullTextState {
  static constexpr KeyCategory kCategory = KeyCategory::IndexFullTextState;
  std::string_view ns, db, tb, ix;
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
