// The node agent: the maintenance task that runs the datastore's node tick (timestamps for the
// change feeds, change-feed collection) once a period until it is stopped. A failed tick is logged
// by the loop and the next tick tries again: one failure (a clock set back, a write conflict with
// the router) must not end timestamps and collection for the rest of the run.
//
// It holds one reference to the datastore and the receiving half of its shutdown channel, and
// releases both when it ends; it always ends normally. A tick never outlives it half done: each
// phase's transaction is committed or cancelled before the phase returns, and one released open
// (an exception unwinding the tick) is discarded with its writes.
// Threads: the task's own; the datastore is shared with the router and the live-query agent.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "client/maintenance_loop.h"
#include "engine/dbs/fwd.h"
#include "engine/rt/interval.h"

namespace tolvane::client {

// Where the node agent reads the time: its ticks from `ticks`, the seconds it records from `wall`.
// Tests put clocks of their own in place of the real ones; `ticks` must outlive the task.
struct NodeAgentClocks {
  const rt::IntervalClock* ticks = &rt::steady_interval_clock();
  std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
};

void node_agent_task(std::chrono::nanoseconds period, ShutdownReceiver shutdown,
                     std::shared_ptr<dbs::Datastore> datastore, const NodeAgentClocks& clocks = {});

}  // namespace tolvane::client
