// Routers that were told to stop and have not yet released their store. The process waits for
// them when it exits, so that a program ending right after it released its last client handle does
// not tear the storage library down under a router that is still closing the store.
#pragma once

namespace tolvane::client {

// The client: a stop message is on its way to a running router.
void router_close_begun();
// The router: it took that stop message and has released everything it owned.
void router_close_done();
// Blocks until every router told to stop has released its store; a program calls it (directly or
// through the owner of its last client handle) before main returns.
void wait_routers_closed();

}  // namespace tolvane::client
