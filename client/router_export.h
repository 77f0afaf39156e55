// The router's Export and Import methods.
//
// Export writes the dump of the session's database (engine/dbs/database_export.h) to a file or,
// chunk by chunk, to a channel the caller gave. A file export runs inside the request: the dump
// goes where client/export_file.h says (a temporary file beside the target, renamed into place only
// when the whole dump is written, so a failed export never leaves a cut-off dump over a good one;
// the target itself where it has other hard links or its folder takes no new file), and a
// directory answers FileOpen. A channel
// export answers at once and runs on a task of its own; each chunk is one success item, a failure
// is one error item, and the channel then closes; a caller that drops its receiver stops the
// export quietly.
// Import reads a whole UTF-8 file (a directory answers FileOpen) and runs it as one transaction
// (engine/dbs/database_import.h): the whole file or nothing, a failure answered with the first
// failing statement's line and error. A file that begins as an export but lacks its end mark is
// refused unrun (FileRead, cut short); a byte-order mark at the start is skipped. It answers NONE,
// or the texts of its warnings (a user no sign-in will check) where it has some.
// Runs on the router thread; the channel export's task holds its own datastore handle.
#pragma once

#include "client/router_dispatch.h"
#include "client/router_request.h"

namespace tolvane::client {

RouteReply export_method(RouterState& state, RequestParams& params);
RouteReply import_method(RouterState& state, RequestParams& params);

}  // namespace tolvane::client
