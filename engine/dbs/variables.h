// Variables: the named values a caller passes along with a query, a computation or an evaluation
// (query bindings, the router's stored parameters). They become values of the request's root
// context, except the four names under which the session's own values live there.
//
// Plain values and pure functions; any thread.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::dbs {

// Walked in name order (byte order of the names).
using Variables = std::map<std::string, sql::Value>;

// The names of the session values in a request's context; no variable may take them.
inline constexpr std::array<std::string_view, 4> kProtectedVariables = {"session", "scope", "token", "auth"};

// Exact comparison: letter case and length count ("Session" and "sessions" are free).
bool is_protected_variable(std::string_view name);

// Stores each variable in the context's own values under its name, in name order, replacing a
// value held under the same name. A protected name stops the walk with InvalidParam naming it;
// the variables not yet stored are released, and the caller drops the context. Nothing given:
// nothing changes.
Result<void> attach_variables(Context& ctx, std::optional<Variables> vars);

}  // namespace tolvane::dbs
