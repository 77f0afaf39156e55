// The session:: built-ins read the caller's session from the query context, so the dispatch calls
// them with it: session_field gives the field of the context value "session" that `name` reads
// ("session::origin" reads "or", "session::token" "tk", the others their last word), NONE when
// the context has no session or the session lacks the field. Any thread.
#pragma once

#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/fnc/builtins.h"

namespace tolvane::fnc {

Result<sql::Value> session_field(const dbs::Context& ctx, std::string_view name, Args args);

}  // namespace tolvane::fnc
