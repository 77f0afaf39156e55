#include "client/connection.h"

namespace tolvane::client {

// The embedded router is not part of this build yet: every connect is refused with a clear
// verdict instead of waiting for a router that never answers.
void spawn_router_task(Endpoint endpoint, ConnectionResultSender result, RouteReceiver routes) {
  (void)result.try_send(fail(cerr::InternalError{"the embedded router is not built yet"}));
}

}  // namespace tolvane::client
