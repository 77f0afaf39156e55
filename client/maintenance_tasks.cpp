/*
 * Starts two agent threads over one datastore and later stops them. Starting pairs each thread
 * with the receiver of its own channel and hands the senders and task handles back in one record.
 * Stopping consumes that record and signals both agents before joining either, so they wind down
 * side by side.
 */
#include "client/maintenance_tasks.h"

#include <string>
#include <utility>

#include "client/live_query_agent_task.h"
#include "client/node_agent_task.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/duration.h"
#include "engine/util/log.h"

namespace tolvane::client {

namespace {

// Splits a period into whole seconds and the nanoseconds left over: 1500 ms becomes 1 s and
// 500000000 ns.
sql::Duration as_duration(std::chrono::nanoseconds period) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(period);
  return sql::Duration{static_cast<std::uint64_t>(secs.count()), static_cast<std::uint32_t>((period - secs).count())};
}

std::string_view send_error_text(rt::Status status) {
  return status == rt::Status::Closed ? "sending on a closed channel" : "sending on a full channel";
}

// Takes the sender by value, so it is released on return whether or not the send worked. A failed
// send is only logged, and the caller still goes on to the join.
void send_shutdown(ShutdownSender sender) {
  // One slot and one message: this never has to wait.
  if (auto sent = sender.try_send(Shutdown{}); !sent) {
    log::error(kTasksLogTarget, "Error sending shutdown signal to task: {}", send_error_text(sent.error().status));
  }
}

}  // namespace

MaintenanceTasks start_maintenance_tasks(std::shared_ptr<dbs::Datastore> datastore, std::chrono::nanoseconds period) {
  // Copied before either lambda moves a pointer away, so each task holds its own reference.
  std::shared_ptr<dbs::Datastore> second = datastore;
  if (log::enabled(log::Level::Trace)) {
    log::trace(kTasksLogTarget, "Ticker interval is {}", sql::display(as_duration(period)));
  }
  MaintenanceTasks tasks;
  auto node = rt::Channel<Shutdown>::bounded(1);
  tasks.node_agent_shutdown = std::move(node.sender);
  // The lambda is mutable so that the receiver and the pointer can be moved out of its captures
  // into the agent.
  tasks.node_agent = rt::spawn([period, rx = std::move(node.receiver), ds = std::move(second)]() mutable {
    node_agent_task(period, std::move(rx), std::move(ds));
  });
  auto live = rt::Channel<Shutdown>::bounded(1);
  tasks.live_query_agent_shutdown = std::move(live.sender);
  tasks.live_query_agent = rt::spawn([period, rx = std::move(live.receiver), ds = std::move(datastore)]() mutable {
    live_query_agent_task(period, std::move(rx), std::move(ds));
  });
  return tasks;
}

void stop_maintenance_tasks(MaintenanceTasks tasks) {
  send_shutdown(std::move(tasks.node_agent_shutdown));
  send_shutdown(std::move(tasks.live_query_agent_shutdown));
  if (auto joined = tasks.node_agent.join(); !joined) {
    log::error(kTasksLogTarget, "Node agent task failed: {}", joined.error().text);
    // This agent was signalled above, so it is let go to finish without a join.
    tasks.live_query_agent.detach();
    return;
  }
  if (auto joined = tasks.live_query_agent.join(); !joined) {
    log::error(kTasksLogTarget, "Live query task failed: {}", joined.error().text);
  }
}

}  // namespace tolvane::client
