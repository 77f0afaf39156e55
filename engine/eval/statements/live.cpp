// LIVE SELECT: registers a live query on a table of the selected database. Unless live queries
// follow change feeds, the registration is two entries written in the statement's transaction:
// the node's entry (the table name) and the table's entry (the whole statement, with the session
// and authentication it was started under). Following change feeds, nothing is written and the
// registration goes to the datastore once the transaction commits.
#include <string_view>
#include <utility>

#include "engine/cnf/feature_flags.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/key/root.h"
#include "engine/kvs/cluster_entries.h"
#include "engine/kvs/pending_live_query.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

Result<sql::Value> statement_compute(const sql::LiveStatement& s, const dbs::Frame& frame) {
  const dbs::Options& opt = frame.opt();
  if (!opt.live()) return fail(err::RealtimeDisabled{});
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  const sql::Uuid node = TRY(opt.id());
  sql::LiveStatement stored = s;
  if (const sql::Value* session = frame.ctx().value("session")) {
    stored.session = *session;
  } else {
    stored.session.reset();
  }
  stored.auth = *opt.auth();
  // Not under the transaction's lock: a parameter target may read the transaction itself.
  const sql::Value target = TRY(compute(s.what, frame));
  const auto* table = std::get_if<sql::Table>(&target.variant());
  if (table == nullptr) return fail(err::LiveStatement{sql::display(target)});
  stored.what = target;
  stored.node = node;
  auto guard = frame.txn().lock();
  if (cnf::feature_flag_enabled(cnf::kChangeFeedLiveQueries)) {
    TRY(guard->add_pending_live_query(kvs::PendingLiveQuery{std::string(ns), std::string(db), std::move(stored), s.id}));
    return sql::Value(s.id);
  }
  key::Lq node_key;
  node_key.nd = node;
  node_key.lq = s.id;
  node_key.ns = ns;
  node_key.db = db;
  const kvs::Key nk = TRY(node_key.encode());
  const std::string& tb = table->value;
  TRY(guard->put_if(nk, kvs::ValRef(reinterpret_cast<const std::uint8_t*>(tb.data()), tb.size()), std::nullopt));
  TRY(kvs::put_table_live_query_if(*guard, ns, db, tb, stored, std::nullopt));
  return sql::Value(s.id);
}

}  // namespace tolvane::eval
