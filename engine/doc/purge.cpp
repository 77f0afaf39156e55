// The purge step of DELETE: the record key goes, and with it the record's graph edges. An edge
// record (marker exactly true, both ends record ids) removes its own four graph keys:
//   (in, Out, edge)  (edge, In, in)  (edge, Out, out)  (out, In, edge)
// Any other record deletes the edge records attached to it, in both directions, through a DELETE
// of their own, so each passes its table's whole DELETE sequence (permissions, events, ...).
// The lock covers the key deletes and is given back before that nested statement runs.
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/doc/reserved_fields.h"
#include "engine/eval/compute_delegates.h"
#include "engine/key/graph.h"
#include "engine/key/thing.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/delete.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

sql::DeleteStatement edge_delete(const sql::Thing& record) {
  sql::DeleteStatement stm;
  stm.what.values.emplace_back(sql::Edges{sql::Dir::Both, record, {}});
  return stm;
}

}  // namespace

Result<void> Document::purge(const Frame& frame, const Stm&) {
  const dbs::Options& opt = frame.opt();
  // After erase, unchanged means the record was not stored: nothing to remove.
  if (!changed()) return {};
  if (!id) return {};
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  kvs::Key made;
  if (!read_key) made = TRY(key::thing_key_new(ns, db, id->tb, id->id).encode());
  TRY(g->del(read_key ? kvs::KeyRef(*read_key) : kvs::KeyRef(made)));
  const sql::Value marker = sql::value_pick(initial.value(), edge_marker_path().parts);
  const sql::Value in = sql::value_pick(initial.value(), edge_in_path().parts);
  const sql::Value out = sql::value_pick(initial.value(), edge_out_path().parts);
  const bool* is_edge = std::get_if<bool>(&marker.variant());
  const auto* l = std::get_if<sql::Thing>(&in.variant());
  const auto* r = std::get_if<sql::Thing>(&out.variant());
  if (is_edge != nullptr && *is_edge && l != nullptr && r != nullptr) {
    const key::KeyGraph keys[] = {
        key::graph_key_new(ns, db, l->tb, l->id, sql::Dir::Out, *id),
        key::graph_key_new(ns, db, id->tb, id->id, sql::Dir::In, *l),
        key::graph_key_new(ns, db, id->tb, id->id, sql::Dir::Out, *r),
        key::graph_key_new(ns, db, r->tb, r->id, sql::Dir::In, *id),
    };
    for (const auto& k : keys) {
      const kvs::Key encoded = TRY(k.encode());
      TRY(g->del(encoded));
    }
    return {};
  }
  // A record without graph keys has no edge records to delete: skip building and running the
  // nested statement (it would find nothing).
  // The store is asked once per transaction whether the table has graph keys at all: where it
  // has none, each record's look below reads only what this transaction wrote.
  TRY(g->snapshot_hides(TRY(key::key_graph_table_prefix(ns, db, id->tb)), TRY(key::key_graph_table_suffix(ns, db, id->tb))));
  kvs::Key begin = TRY(key::key_graph_prefix(ns, db, id->tb, id->id));
  kvs::Key end = TRY(key::key_graph_suffix(ns, db, id->tb, id->id));
  const kvs::RangeCursor edges{std::move(begin), std::move(end)};
  const kvs::ScanBatch first = TRY(g->scan(edges, 1));
  g.unlock();
  if (first.pairs.empty()) return {};
  TRY(eval::statement_compute(edge_delete(*id), frame.with_doc(nullptr)));
  return {};
}

}  // namespace tolvane::doc
