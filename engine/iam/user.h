// The actor and Auth of a system user, built from its stored definition at sign-in and token
// verification.
#pragma once

#include "engine/err/result.h"
#include "engine/iam/types/actor.h"
#include "engine/iam/types/auth.h"
#include "engine/iam/types/level.h"
#include "engine/sql/ast/statements/define/user.h"

namespace tolvane::iam {

// The user at `level`: its name as an identifier is written (bare when plain, otherwise in
// backquotes), kind Actor, and its roles in order. A role name that is not a role (only a damaged
// or foreign store holds one) is refused with InvalidRole rather than dropped or guessed.
Result<Actor> actor_from_user(const sql::DefineUserStatement& user, Level level);

// The same actor wrapped in an Auth.
Result<Auth> auth_for_definition(const sql::DefineUserStatement& user, Level level);

}  // namespace tolvane::iam
