// Sign-up to a scope for the router's Signup method: the scope's SIGNUP expression creates the
// record, a token signed with the scope's code is issued, and the connection's session becomes that
// record's scope session.
//
//   auto token = scope_signup(ds, state.session, std::move(credentials));  // {NS, DB, SC, ...}
#pragma once

#include <string>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/iam/session.h"
#include "engine/sql/value/value.h"

namespace tolvane::client {

// The token text. A missing scope, one without SIGNUP, a clause that fails or gives no record are
// all InvalidSignup ("There was a problem with signing up"); only the clause's THROW and memory
// refused to it answer their own error. On failure the session is as it was, except when only the signing failed
// (TokenMakingFailed): the session then already holds the new scope session.
Result<std::string> scope_signup(dbs::Datastore& ds, iam::Session& session, sql::Object credentials);

}  // namespace tolvane::client
