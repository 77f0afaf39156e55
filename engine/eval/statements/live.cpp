// LIVE SELECT: registers a live query on a table of the selected database. Unless live queries
// follow change feeds, the registration is two entries written in the statement's transaction:
// the node's entry (the table name) and the table's entry (the whole statement, with the session
// and authentication it was started under). Following change feeds, nothing is written and the
// registration goes to the datastore once the transaction commits.
//
// A session may have at most cnf::live_queries_per_session() live queries registered on the node
// at once; a LIVE past it is refused and writes nothing. A session is told from another by its
// session values as the live query stores them.
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "engine/cnf/feature_flags.h"
#include "engine/cnf/live_query_limits.h"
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
namespace {

constexpr std::uint32_t kScanBatch = 1000;

// Refuses a live query past the session's bound: the node's live queries registered under the
// same session values are counted, up to the bound.
Result<void> refuse_past_session_bound(kvs::Transaction& tx, const sql::Uuid& node,
                                       const std::optional<sql::Value>& session) {
  const std::size_t bound = cnf::live_queries_per_session();
  const std::vector<kvs::LqValue> listed = TRY(kvs::scan_node_live_queries(tx, node, kScanBatch));
  if (listed.size() < bound) return {};
  std::size_t open = 0;
  for (const kvs::LqValue& q : listed) {
    auto stm = kvs::get_lv(tx, q.ns, q.db, q.tb, q.lq);
    if (!stm) {
      if (stm.error().is<err::LvNotFound>()) continue;
      return fail(std::move(stm).error());
    }
    if (stm->session != session) continue;
    if (++open >= bound) {
      return fail(err::Thrown{"This session already has " + std::to_string(bound) +
                              " live queries; kill one before starting another"});
    }
  }
  return {};
}

}  // namespace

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
  TRY(refuse_past_session_bound(*guard, node, stored.session));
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
