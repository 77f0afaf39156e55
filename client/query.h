// The query method: statement text run by the engine, one result per statement, and a live
// stream for every LIVE statement among them.
//
//   DbResult<QueryResponse> r = query(db, "LIVE SELECT * FROM cam_a; CREATE cam_a:1");
//   // r->results: statement index -> (stats, result); r->live_queries.at(0): the LiveStream (shared)
//
// The text is parsed here (a parse error is Db with it, and nothing is sent), then run in one
// Query request. For each LIVE statement that answered its id, the router is told where that
// live query's notifications go (one Live request with the stream's channel); a failing Live
// request stands in the map in place of the stream. A failing statement does not fail the call.
// Threads: any; the call blocks until the answers are in.
#pragma once

#include <string_view>

#include "client/db_client.h"
#include "client/router_request.h"
#include "engine/rt/cancel.h"

namespace tolvane::client {

DbResult<QueryResponse> query(const DbClient& client, std::string_view text, const rt::Cancellation& cancel = {});

}  // namespace tolvane::client
