#include "client/node_agent_task.h"

#include <utility>

#include "engine/dbs/datastore.h"

namespace tolvane::client {

void node_agent_task(std::chrono::nanoseconds period, ShutdownReceiver shutdown,
                     std::shared_ptr<dbs::Datastore> datastore) {
  run_maintenance_loop(period, std::move(shutdown), "Node agent tick: ", [&] { return datastore->tick(); });
}

}  // namespace tolvane::client
