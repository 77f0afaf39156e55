// The graph-edge key and the ranges of one record's edges.
//
//   KeyGraph := T "~" id eg ft 0x00 fk        T = "/" "*" ns 0x00 "*" db 0x00 "*" tb 0x00
//
// id and fk are record Ids in the ordered Id encoding, eg the Dir as u32 BE (In 0, Out 1, Both 2).
// Nothing is stored under the key beyond an empty value: the key alone says that tb:id has an edge
// in direction eg to ft:fk. With E = T "~" id, the ranges are
//   every edge          [E 0x00, E 0xFF)
//   one direction d     [E d 0x00, E d 0xFF)
//   d to table ft       [E d ft 0x00 0x00, E d ft 0x00 0xFF)
// KeyGraph borrows its names and owns its Ids; `sep` holds the separator bytes in key order
// ("/" "*" before ns, "*" before db, "*" before tb, "~" before id). Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/key/category.h"
#include "engine/key/field_table.h"
#include "engine/key/kv.h"
#include "engine/sql/value/thing.h"

namespace tolvane::key {

struct KeyGraph {
  static constexpr KeyCategory kCategory = KeyCategory::Graph;
  std::string_view ns, db, tb;
  sql::Id id;
  sql::Dir eg = sql::Dir::In;
  std::string_view ft;
  sql::Id fk;
  std::array<std::uint8_t, 5> sep = {'/', '*', '*', '*', '~'};
  static constexpr auto kFields =
      field::fields(field::sep(&KeyGraph::sep, 0), field::sep(&KeyGraph::sep, 1), field::name(&KeyGraph::ns),
                    field::sep(&KeyGraph::sep, 2), field::name(&KeyGraph::db), field::sep(&KeyGraph::sep, 3),
                    field::name(&KeyGraph::tb), field::sep(&KeyGraph::sep, 4), field::cut, field::id(&KeyGraph::id),
                    field::dir(&KeyGraph::eg), field::name(&KeyGraph::ft), field::id(&KeyGraph::fk));
  Result<Key> encode() const;
};

// The edge key record of tb:id towards `foreign` in direction dir (both ids copied; the foreign
// table borrowed from `foreign`).
KeyGraph graph_key_new(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                       sql::Dir dir, const sql::Thing& foreign);

// Every edge of every record of tb: [T "~" 0x00, T "~" 0xFF), as every id begins with 0x00.
Result<Key> key_graph_table_prefix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> key_graph_table_suffix(std::string_view ns, std::string_view db, std::string_view tb);
Result<Key> key_graph_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id);
Result<Key> key_graph_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id);
Result<Key> key_graph_dir_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                 sql::Dir dir);
Result<Key> key_graph_dir_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                 sql::Dir dir);
Result<Key> key_graph_ft_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                sql::Dir dir, std::string_view ft);
Result<Key> key_graph_ft_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                sql::Dir dir, std::string_view ft);
// Both bounds of the range d to table ft: the key written once, its copy ending in the end byte.
Result<kvs::RangeCursor> key_graph_ft_range(std::string_view ns, std::string_view db, std::string_view tb,
                                       const sql::Id& id, sql::Dir dir, std::string_view ft);

}  // namespace tolvane::key
