// The edges step of RELATE: the four graph keys of the edge e from a to b, each with an empty
// value, written under one lock in this order:
//   (a, Out, e)  (e, In, a)  (e, Out, b)  (b, In, e)
// and the marker "__" = true with "in" = a and "out" = b on the edge record. An edge that is
// already stored keeps the ends it was stored with (the reset step kept them on the record), and
// its keys are written for those ends, so the keys always agree with the record that the purge of
// a later DELETE reads them back from. A table that drops its records gets neither.
#include <optional>
#include <variant>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/doc/reserved_fields.h"
#include "engine/key/graph.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

struct EdgeEnds {
  sql::Thing from;
  sql::Thing with;
};

// The ends a stored edge record names (marker exactly true, both ends record ids), if it is one.
std::optional<EdgeEnds> stored_edge_ends(const sql::Value& stored) {
  const sql::Value marker = sql::value_pick(stored, edge_marker_path().parts);
  const bool* is_edge = std::get_if<bool>(&marker.variant());
  if (is_edge == nullptr || !*is_edge) return std::nullopt;
  sql::Value in = sql::value_pick(stored, edge_in_path().parts);
  sql::Value out = sql::value_pick(stored, edge_out_path().parts);
  auto* l = std::get_if<sql::Thing>(&in.variant());
  auto* r = std::get_if<sql::Thing>(&out.variant());
  if (l == nullptr || r == nullptr) return std::nullopt;
  return EdgeEnds{std::move(*l), std::move(*r)};
}

}  // namespace

Result<void> Document::edges(const Frame& frame, const Stm&) {
  const dbs::Options& opt = frame.opt();
  const auto tb = TRY(table_def(opt, frame.txn()));
  if (tb->drop) return {};
  if (!id) return fail(err::Unreachable{"the edges step met a value without a record id"});
  const auto* relate = std::get_if<DocumentWork::Relate>(&work);
  if (relate == nullptr) return {};
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  std::optional<EdgeEnds> ends = stored_edge_ends(initial.value());
  if (!ends) ends = EdgeEnds{relate->from, relate->with};
  const sql::Thing& a = ends->from;
  const sql::Thing& b = ends->with;
  {
    auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
    const key::KeyGraph keys[] = {
        key::graph_key_new(ns, db, a.tb, a.id, sql::Dir::Out, *id),
        key::graph_key_new(ns, db, id->tb, id->id, sql::Dir::In, a),
        key::graph_key_new(ns, db, id->tb, id->id, sql::Dir::Out, b),
        key::graph_key_new(ns, db, b.tb, b.id, sql::Dir::In, *id),
    };
    for (const key::KeyGraph& k : keys) {
      const kvs::Key encoded = TRY(k.encode());
      TRY(g->set(encoded, kvs::Val{}));
    }
  }
  sql::Value& v = current.value_mut();
  sql::value_put(v, edge_marker_path().parts, sql::Value(true));
  sql::value_put(v, edge_in_path().parts, sql::Value(a));
  sql::value_put(v, edge_out_path().parts, sql::Value(b));
  return {};
}

}  // namespace tolvane::doc
