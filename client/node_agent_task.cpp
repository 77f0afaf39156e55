#include "client/node_agent_task.h"

#include <optional>
#include <utility>

#include "client/tick_trace.h"
#include "engine/dbs/datastore.h"

namespace tolvane::client {

void node_agent_task(std::chrono::nanoseconds period, ShutdownReceiver shutdown,
                     std::shared_ptr<dbs::Datastore> datastore, const NodeAgentClocks& clocks) {
  // The ticks follow the monotonic clock, the store's timestamps the wall clock's seconds: a tick a
  // little early and the one before it a little late can fall in the same second, and the store
  // takes one timestamp per second. Such a tick waits for the next one instead of logging a failure.
  std::optional<std::int64_t> last_second;
  run_maintenance_loop(
      period, std::move(shutdown), trace_node_agent_tick,
      [&]() -> Result<void> {
        const auto now = clocks.wall();
        const std::int64_t second = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
        if (last_second == second) return {};
        auto ticked = datastore->tick_at(now);
        if (ticked) last_second = second;
        return ticked;
      },
      AfterFailedStep::GoOn, *clocks.ticks);
}

}  // namespace tolvane::client
