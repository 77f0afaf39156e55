// The engine's sign-in services for a connection: sign-in with credentials, authentication with a
// token, and the user definition made from configured root credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/iam/session.h"
#include "engine/iam/types/auth.h"
#include "engine/iam/types/role.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/ast/statements/define/user.h"

namespace tolvane::iam {

// Signs in at root, namespace, database or scope level and fills `session`; the token text. The
// keys NS/ns, DB/db and SC/sc choose the level; root, namespace and database users give "user"
// and "pass", checked at the target level only when the datastore is strict, else at the root,
// the namespace and the database in turn. A scope's SIGNIN expression runs with the credentials as
// its variables as the engine's Editor of that scope's database, and must give the record that
// signs in. A failed check is InvalidAuth whatever its cause; the session changes only on success
// (and, with its token unmade, on TokenMakingFailed).
Result<std::optional<std::string>> signin(dbs::Datastore& ds, Session& session, sql::Object credentials);

// Checks `token` and fills `session` from it (engine/iam/verify_token.cpp). The claims of a first
// reading, made without checking the signature, only choose the definition whose key must have
// signed the token; nothing of the token reaches the session before that key has verified it.
// Every failure leaves the session as it was.
Result<void> verify_token(dbs::Datastore& ds, Session& session, std::string_view token);

// A user at `base` with the one role "owner", its password stored as an Argon2id PHC string with a fresh
// salt and a fresh code. Internal error when the password cannot be hashed.
Result<sql::DefineUserStatement> define_user_from_creds(sql::Base base, std::string_view user,
                                                       std::string_view password);

// The engine's own actor "system_auth" at root with the one role.
Auth auth_for_root(Role role);

}  // namespace tolvane::iam
