// LIVE SELECT: registers a live query on a table of the selected database. Unless live queries
// follow change feeds, the registration is two entries written in the statement's transaction:
// the node's entry (the table name) and the table's entry (the whole statement, with the session
// and authentication it was started under). Following change feeds, nothing is written and the
// registration goes to the datastore once the transaction commits.
//
// A session, a user and the node may each have only so many live queries registered at once
// (cnf/live_query_limits.h); a LIVE past a bound is refused and writes nothing. The counts are
// kept as live queries come and go (kvs/live_query_counts.h), so the check costs the same however
// many there are. A session is told from another by its session values as the live query stores
// them, a user by its actor.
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
#include "engine/kvs/live_query_counts.h"
#include "engine/kvs/pending_live_query.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

// The bound a LIVE would pass, told to its session.
std::string refusal_text(kvs::LiveQueryRefusal refused, const kvs::LiveQueryBounds& bounds) {
  const auto text = [](std::string_view who, std::size_t bound) {
    return "This " + std::string(who) + " already has " + std::to_string(bound) +
           " live queries; kill one before starting another";
  };
  switch (refused) {
    case kvs::LiveQueryRefusal::Session: return text("session", bounds.per_session);
    case kvs::LiveQueryRefusal::User: return text("user", bounds.per_user);
    case kvs::LiveQueryRefusal::Node: return text("node", bounds.per_node);
    case kvs::LiveQueryRefusal::None: break;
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
  const kvs::LiveQueryBounds bounds{cnf::live_queries_per_session(), cnf::live_queries_per_user(),
                                    cnf::live_queries_per_node()};
  const kvs::LiveQueryOwner owner{node, opt.auth()->actor.res.to_string(),
                                  stored.session ? sql::display(*stored.session) : std::string()};
  bool counted = false;
  const kvs::LiveQueryRefusal refused = TRY(guard->count_live_query(s.id, owner, bounds, &counted));
  if (refused != kvs::LiveQueryRefusal::None) return fail(err::Thrown{refusal_text(refused, bounds)});
  // A registration that fails gives back the count it took at once, whatever becomes of the
  // transaction; the same LIVE run again (in a loop) took none, and its first registration stands.
  auto registered = [&]() -> Result<void> {
    key::Lq node_key;
    node_key.nd = node;
    node_key.lq = s.id;
    node_key.ns = ns;
    node_key.db = db;
    const kvs::Key nk = TRY(node_key.encode());
    const std::string& tb = table->value;
    TRY(guard->put_if(nk, kvs::ValRef(reinterpret_cast<const std::uint8_t*>(tb.data()), tb.size()), std::nullopt));
    return kvs::put_table_live_query_if(*guard, ns, db, tb, stored, std::nullopt);
  }();
  if (!registered) {
    if (counted) guard->uncount_live_query(s.id);
    return fail(std::move(registered).error());
  }
  return sql::Value(s.id);
}

}  // namespace tolvane::eval
