/*
 * Builds edge keys and the bounds of edge ranges, from a whole table down to one record, one
 * direction and one foreign table. Table bounds come straight from the field table; narrower ones
 * start with edges_of, append the next fields in key order and close with the start or end byte. A
 * prefix and its suffix bound one range only when given the same arguments.
 */
#include "engine/key/graph.h"

namespace tolvane::key {
namespace {

// E = T "~" id: the table's edge head, then the record's id.
KeyWriter edges_of(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  // The names go in through the record, whose `sep` keeps its default separators; the head stops
  // at the cut, just before the id.
  KeyWriter w = range_head(with_names<KeyGraph>(ns, db, tb));
  w.id(id);
  return w;
}

}  // namespace

KeyGraph graph_key_new(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                       sql::Dir dir, const sql::Thing& foreign) {
  // Positional, so the order must follow the members: the names are all string_views and a swap
  // would still compile. `sep` is left out and keeps its defaults.
  return KeyGraph{ns, db, tb, id, dir, foreign.tb, foreign.id};
}

Result<Key> key_graph_table_prefix(std::string_view ns, std::string_view db, std::string_view tb) {
  return range_begin(with_names<KeyGraph>(ns, db, tb));
}
Result<Key> key_graph_table_suffix(std::string_view ns, std::string_view db, std::string_view tb) {
  return range_end(with_names<KeyGraph>(ns, db, tb));
}
Result<Key> key_graph_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  return edges_of(ns, db, tb, id).byte(kRangeStart).finish();
}
Result<Key> key_graph_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  return edges_of(ns, db, tb, id).byte(kRangeEnd).finish();
}
Result<Key> key_graph_dir_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                 sql::Dir dir) {
  // For Out the bounds are E 00 00 00 01 00 and E 00 00 00 01 FF; In and Both differ in the fourth
  // byte and fall outside.
  return edges_of(ns, db, tb, id).dir(dir).byte(kRangeStart).finish();
}
Result<Key> key_graph_dir_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                 sql::Dir dir) {
  return edges_of(ns, db, tb, id).dir(dir).byte(kRangeEnd).finish();
}
Result<Key> key_graph_ft_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                sql::Dir dir, std::string_view ft) {
  // name() ends `ft` with 0x00, so a range for "like" does not take in edges to "likes".
  return edges_of(ns, db, tb, id).dir(dir).name(ft).byte(kRangeStart).finish();
}
Result<Key> key_graph_ft_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                sql::Dir dir, std::string_view ft) {
  return edges_of(ns, db, tb, id).dir(dir).name(ft).byte(kRangeEnd).finish();
}

Result<kvs::RangeCursor> key_graph_ft_range(std::string_view ns, std::string_view db, std::string_view tb,
                                       const sql::Id& id, sql::Dir dir, std::string_view ft) {
  Key begin = TRY(key_graph_ft_prefix(ns, db, tb, id, dir, ft));
  Key end = begin;
  // On success the last byte is the range start just appended, so replacing it gives the same
  // bytes as key_graph_ft_suffix.
  end.back() = kRangeEnd;
  return kvs::RangeCursor{std::move(begin), std::move(end)};
}

Result<Key> KeyGraph::encode() const { return encode_key(*this); }

}  // namespace tolvane::key
