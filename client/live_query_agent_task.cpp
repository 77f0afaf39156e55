/*
 * Checks the flag once, then gives the calling thread to the shared maintenance loop, which calls
 * back into the datastore.
 */
#include "client/live_query_agent_task.h"

#include <utility>

#include "client/tick_trace.h"
#include "engine/cnf/feature_flags.h"
#include "engine/dbs/datastore.h"
#include "engine/dbs/options.h"

namespace tolvane::client {

void live_query_agent_task(std::chrono::nanoseconds period, ShutdownReceiver shutdown,
                           std::shared_ptr<dbs::Datastore> datastore) {
  if (!cnf::feature_flag_enabled(cnf::kChangeFeedLiveQueries)) return;
  const dbs::Options options;
  // The lambda borrows `options` and `datastore` from this frame, so it must not outlive this
  // call.
  run_maintenance_loop(period, std::move(shutdown), trace_live_query_agent_tick,
                       [&] { return datastore->live_query_agent_tick(options); });
}

}  // namespace tolvane::client
