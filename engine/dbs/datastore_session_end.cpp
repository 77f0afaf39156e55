// Datastore::end_session: the live queries a session leaves behind would run and count against
// its user's and group's bounds until the store closes; they end with the session instead.
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "engine/dbs/datastore.h"
#include "engine/dbs/live_query_owner.h"
#include "engine/kvs/cluster_entries.h"
#include "engine/kvs/live_query_counts.h"
#include "engine/kvs/rocksdb/db.h"

namespace tolvane::dbs {

Result<std::size_t> Datastore::end_session(const iam::Session& session) {
  kvs::LiveQueryCounts& counts = store_->live_query_counts();
  const std::string key = live_query_session(session.id, session.auth ? *session.auth : iam::Auth{});
  const std::vector<sql::Uuid> ids = counts.of_session_ids(node_id_, key);
  if (ids.empty()) return std::size_t{0};
  std::set<std::array<std::uint8_t, 16>> of_session;
  for (const sql::Uuid& lq : ids) of_session.insert(lq.bytes);
  const auto counted_here = [&](const sql::Uuid& lq) { return of_session.contains(lq.bytes); };
  // The stored registrations: both entries go, and the counts once the deletes commit.
  std::set<std::array<std::uint8_t, 16>> ended;
  kvs::Transaction tx = TRY(transaction(true));
  for (const kvs::LqValue& q : TRY(kvs::all_ndlq(tx, node_id_))) {
    if (!counted_here(q.lq)) continue;
    TRY(kvs::del_ndlq(tx, q));
    TRY(kvs::del_lv(tx, q.ns, q.db, q.tb, q.lq));
    TRY(tx.uncount_live_query_at_commit(q.lq));
    ended.insert(q.lq.bytes);
  }
  TRY(tx.commit());
  // The registrations for the change feeds, which no KILL reaches: out of the registry, and their
  // counts given back here.
  {
    std::unique_lock lock(local_live_queries_->lock);
    for (auto it = local_live_queries_->entries.begin(); it != local_live_queries_->entries.end();) {
      std::erase_if(it->second, [&](const LqIndexValue& v) { return counted_here(v.stm.id); });
      it = it->second.empty() ? local_live_queries_->entries.erase(it) : std::next(it);
    }
  }
  for (const sql::Uuid& lq : ids) {
    if (!ended.contains(lq.bytes)) counts.remove(lq);
  }
  return ids.size();
}

}  // namespace tolvane::dbs
