// The live-query agent's tick: the checks that let a tick end without any work. Turning the change
// feeds of the watched tables into notifications needs the change-feed reader and the document
// pipeline's live-query check, neither of which exists yet; a tick that would need them fails
// with Unimplemented, which ends the agent.
#include <mutex>
#include <shared_mutex>

#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/kvs/cluster_bookkeeping.h"
#include "engine/util/log.h"

namespace tolvane::dbs {

Result<void> Datastore::live_query_agent_tick(const Options&) {
  if (!cnf::feature_flag_enabled(cnf::kChangeFeedLiveQueries)) return {};
  if (!notifications_) {
    log::trace(kvs::kDsLogTarget, "Channels is none, short-circuiting");
    return {};
  }
  {
    std::shared_lock registry(local_live_queries_->lock);
    if (local_live_queries_->entries.empty()) {
      registry.unlock();
      log::trace(kvs::kDsLogTarget, "No live queries, short-circuiting");
      return {};
    }
  }
  return fail(err::Unimplemented{"reading the change feeds of live queries for notifications is not available yet"});
}

}  // namespace tolvane::dbs
