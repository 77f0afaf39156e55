// The router's Export and Import methods.
//
// Export writes the dump of the session's database (engine/dbs/database_export.h) to a file or,
// chunk by chunk, to a channel the caller gave. A file export runs inside the request: the dump
// goes to a temporary file beside the target, which is renamed into place only when the whole
// dump is written, so a failed export never leaves a cut-off dump over a good one. A channel
// export answers at once and runs on a task of its own; each chunk is one success item, a failure
// is one error item, and the channel then closes; a caller that drops its receiver stops the
// export quietly.
// Import reads a whole UTF-8 file and runs it; the first failing statement's error is the answer.
// Runs on the router thread; the channel export's task holds its own datastore handle.
#pragma once

#include "client/router_dispatch.h"
#include "client/router_request.h"

namespace tolvane::client {

RouteReply export_method(RouterState& state, RequestParams& params);
RouteReply import_method(RouterState& state, RequestParams& params);

}  // namespace tolvane::client
