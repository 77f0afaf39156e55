// The live-query agent: the maintenance task that runs the datastore's live-query tick once a
// period. It runs only while the change-feed live-query flag (cnf::kChangeFeedLiveQueries) is on
// when it starts; otherwise it ends at once, before any ticker exists, and a flag switched on
// later has no effect until the engine starts again.
//
// It holds one reference to the datastore, the receiving half of its shutdown channel and the
// default Options every tick is given, and releases them when it ends; it always ends normally.
// Threads: the task's own; the datastore is shared with the router and the node agent.
#pragma once

#include <chrono>
#include <memory>

#include "client/maintenance_loop.h"
#include "engine/dbs/fwd.h"

namespace tolvane::client {

void live_query_agent_task(std::chrono::nanoseconds period, ShutdownReceiver shutdown,
                           std::shared_ptr<dbs::Datastore> datastore);

}  // namespace tolvane::client
