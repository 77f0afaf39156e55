// The node agent: the maintenance task that runs the datastore's node tick (timestamps for the
// change feeds, change-feed collection) once a period until it is stopped or a tick fails.
//
// It holds one reference to the datastore and the receiving half of its shutdown channel, and
// releases both when it ends; it always ends normally (a failed tick is logged by the loop).
// Threads: the task's own; the datastore is shared with the router and the live-query agent.
#pragma once

#include <chrono>
#include <memory>

#include "client/maintenance_loop.h"
#include "engine/dbs/fwd.h"

namespace tolvane::client {

void node_agent_task(std::chrono::nanoseconds period, ShutdownReceiver shutdown,
                     std::shared_ptr<dbs::Datastore> datastore);

}  // namespace tolvane::client
