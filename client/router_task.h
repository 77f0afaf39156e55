// The embedded router task's body, for callers that run it on a task of their own choosing
// (spawn_router_task runs it detached; a test joins it to see its shutdown complete).
//
// It owns the endpoint, the connection-result sender and the route receiver for its whole life,
// puts exactly one verdict on the result channel, serves until the stop message, then stops the
// maintenance tasks, waits for both and releases its state, the datastore last.
// Threads: blocks the calling thread until the router ends.
#pragma once

#include "client/connection.h"

namespace tolvane::client {

void router_task(Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes);

}  // namespace tolvane::client
