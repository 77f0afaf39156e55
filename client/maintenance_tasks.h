// The two maintenance tasks of one embedded connection: started by the router once its connection
// state exists, stopped by it when its serving loop has ended.
//
//   MaintenanceTasks tasks = start_maintenance_tasks(datastore);   // node agent, live-query agent
//   ...serve...
//   stop_maintenance_tasks(std::move(tasks));                      // both have ended on return
//
// Each task gets its own reference to the datastore and the receiving half of a one-slot shutdown
// channel; the record keeps the task handles and the sending halves. Releasing a sender without
// sending does not stop its task, and releasing a handle only detaches it: stop_maintenance_tasks
// is the one way to end them.
//
// Threads: start and stop are called by the router thread; the tasks run on threads of their own.
#pragma once

#include <chrono>
#include <memory>

#include "client/maintenance_loop.h"
#include "engine/dbs/fwd.h"
#include "engine/rt/task.h"

namespace tolvane::client {

// The tick interval of both tasks.
inline constexpr std::chrono::seconds kTickInterval{1};

struct MaintenanceTasks {
  rt::Task node_agent;
  rt::Task live_query_agent;
  ShutdownSender node_agent_shutdown;
  ShutdownSender live_query_agent_shutdown;
};

// Starts both tasks with kTickInterval (tests pass a shorter period). Never fails; a task whose
// thread cannot start reports that when it is joined.
MaintenanceTasks start_maintenance_tasks(std::shared_ptr<dbs::Datastore> datastore,
                                         std::chrono::nanoseconds period = kTickInterval);

// Sends both shutdown messages without waiting, node agent first, and releases the senders; then
// waits for the node agent and, unless it failed, for the live-query agent. Error events (target
// kTasksLogTarget): "Error sending shutdown signal to task: " and the send error's text for a
// task that has already ended, "Node agent task failed: " or "Live query task failed: " and the
// failure for a task that ended abnormally. A failed node agent leaves the live-query agent
// detached, unawaited.
void stop_maintenance_tasks(MaintenanceTasks tasks);

}  // namespace tolvane::client
