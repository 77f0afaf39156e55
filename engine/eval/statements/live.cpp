// LIVE SELECT: registers a live query on a table of the selected database. Unless live queries
// follow change feeds, the registration is two entries written in the statement's transaction:
// the node's entry (the table name) and the table's entry (the whole statement, with the session
// and authentication it was started under). Following change feeds, nothing is written and the
// registration goes to the datastore once the transaction commits.
//
// A session, a user and each group of users of the node (a scope's record users, a level's system
// users) may have only so many live queries registered at once (cnf/live_query_limits.h); a LIVE
// past a bound is refused and writes nothing, whether it is written at once or queued for the
// change feeds. The counts are kept as live queries come and go (kvs/live_query_counts.h), so the
// check costs the same however many there are. Who owns a live query is told by
// dbs/live_query_owner.h: a session by its id, a user by its actor.
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "engine/cnf/feature_flags.h"
#include "engine/cnf/live_query_limits.h"
#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/live_query_owner.h"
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
std::string refusal_text(kvs::LiveQueryRefusal refused, const kvs::LiveQueryBounds& bounds, std::string_view group) {
  const auto text = [](std::string_view who, std::size_t bound) {
    return "This " + std::string(who) + " already has " + std::to_string(bound) +
           " live queries; kill one before starting another";
  };
  const auto share_text = [&](std::string_view who) {
    return "This " + std::string(who) + " already holds its share of the " + std::to_string(bounds.per_group) +
           " live queries of its scope, beside what others hold; kill one before starting another";
  };
  switch (refused) {
    case kvs::LiveQueryRefusal::Session: return text("session", bounds.per_session);
    case kvs::LiveQueryRefusal::User: return text("user", bounds.per_user);
    case kvs::LiveQueryRefusal::Group: return text(group, bounds.per_group);
    case kvs::LiveQueryRefusal::SessionShare: return share_text("session");
    case kvs::LiveQueryRefusal::UserShare: return share_text("user");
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
  const kvs::LiveQueryBounds bounds{cnf::live_queries_per_session(), cnf::live_queries_per_user(),
                                    cnf::live_queries_per_node()};
  const iam::Auth& auth = *opt.auth();
  const kvs::LiveQueryOwner owner =
      dbs::live_query_owner(node, auth, dbs::session_value_id(stored.session ? &*stored.session : nullptr));
  bool counted = false;
  const kvs::LiveQueryRefusal refused = TRY(guard->count_live_query(s.id, owner, bounds, &counted));
  if (refused != kvs::LiveQueryRefusal::None) {
    const bool scope = std::holds_alternative<iam::Level::Scope>(auth.actor.res.level);
    return fail(err::Thrown{refusal_text(refused, bounds, scope ? "scope" : "level")});
  }
  if (cnf::feature_flag_enabled(cnf::kChangeFeedLiveQueries)) {
    // Counted like any other: the count goes back with a failed transaction, or when its session ends.
    auto queued = guard->add_pending_live_query(kvs::PendingLiveQuery{std::string(ns), std::string(db), std::move(stored), s.id});
    if (!queued) {
      if (counted) guard->uncount_live_query(s.id);
      return fail(std::move(queued).error());
    }
    return sql::Value(s.id);
  }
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
