#include "engine/key/graph.h"

namespace tolvane::key {
namespace {

KeyWriter edges_head(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  KeyWriter w = table_head(ns, db, tb);
  w.byte(kEdgeByte).id(id);
  return w;
}

}  // namespace

Result<Key> KeyGraph::encode() const {
  KeyWriter w;
  w.byte(sep[0]).byte(sep[1]).name(ns).byte(sep[2]).name(db).byte(sep[3]).name(tb).byte(sep[4]).id(id);
  w.dir(eg).name(ft).id(fk);
  return w.finish();
}

KeyGraph graph_key_new(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                       sql::Dir dir, const sql::Thing& foreign) {
  return KeyGraph{ns, db, tb, id, dir, foreign.tb, foreign.id};
}

Result<Key> key_graph_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  return edges_head(ns, db, tb, id).byte(kRangeStart).finish();
}
Result<Key> key_graph_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id) {
  return edges_head(ns, db, tb, id).byte(kRangeEnd).finish();
}
Result<Key> key_graph_dir_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                 sql::Dir dir) {
  return edges_head(ns, db, tb, id).dir(dir).byte(kRangeStart).finish();
}
Result<Key> key_graph_dir_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                 sql::Dir dir) {
  return edges_head(ns, db, tb, id).dir(dir).byte(kRangeEnd).finish();
}
Result<Key> key_graph_ft_prefix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                sql::Dir dir, std::string_view ft) {
  return edges_head(ns, db, tb, id).dir(dir).name(ft).byte(kRangeStart).finish();
}
Result<Key> key_graph_ft_suffix(std::string_view ns, std::string_view db, std::string_view tb, const sql::Id& id,
                                sql::Dir dir, std::string_view ft) {
  return edges_head(ns, db, tb, id).dir(dir).name(ft).byte(kRangeEnd).finish();
}

}  // namespace tolvane::key
