// The built-in function dispatch: a call of a built-in, its arguments already evaluated, is
// routed by its exact name (case matters, no prefix matching).
//
//   a name that waits (sleep, http::*, search::*, type::field, type::fields and the password
//   hashing functions)                               -> async_dispatch
//   every other name                                 -> sync_dispatch
//
// sync_dispatch knows the 261 other names, each with its argument shape, and runs them
// (engine/fnc/builtins.h; the session:: ones read the context, engine/fnc/session_fields.h). Five
// measures the language leaves unmeasured (string::distance::hamming and ::levenshtein,
// string::similarity::jaro, vector::distance::mahalanobis, vector::similarity::spearman) decode
// their arguments and answer FeatureNotYetImplemented naming themselves; a name that no built-in
// bears (it can arrive in a stored value), or one of the waiting names, answers InvalidFunction
// "no such builtin function". Argument errors are InvalidArguments naming the function (engine/fnc/decode_args.h).
// async_dispatch knows the 21 waiting names and decodes their arguments first: sleep waits (up to
// the context's deadline) and gives NONE; the six http:: functions are refused with HttpDisabled;
// type::field and type::fields parse their texts as paths and give the paths themselves, or, when
// the options compute projections, their values in the current document; the password functions
// hash on the CPU executor (engine/fnc/crypto_password.cpp); the search functions read the
// statement's full-text indexes (engine/fnc/search_functions.h).
//
// Both consume the arguments on every path, keep no state and may run on any thread.
#pragma once

#include <string_view>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

// Whether the call goes to the dispatch that may wait.
bool is_async_name(std::string_view name);

Result<sql::Value> sync_dispatch(const dbs::Context& ctx, std::string_view name, std::vector<sql::Value> args);
// The frame's context bounds sleep; type::field and type::fields read a path in the frame's
// current document.
Result<sql::Value> async_dispatch(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args);

}  // namespace tolvane::fnc
