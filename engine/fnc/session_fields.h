// session::db, session::id, session::ip, session::ns, session::origin, session::sc, session::sd
// and session::token: the field of the context's "session" value that each names (db, id, ip,
// ns, or, sc, sd, tk), read through the shared one-part paths; NONE when the context holds no
// session or the session no such field. No arguments. Any thread.
#pragma once

#include <string_view>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

// Whether `name` is one of the eight.
bool is_session_field(std::string_view name);

Result<sql::Value> session_field(const dbs::Context& ctx, std::string_view name, std::vector<sql::Value> args);

}  // namespace tolvane::fnc
