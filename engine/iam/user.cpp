/*
 * Turns a stored user definition into an actor at a given level and wraps that actor in an Auth; a
 * role text that does not parse ends both functions with its error.
 */
#include "engine/iam/user.h"

#include <utility>

#include "engine/iam/types/role_names.h"
#include "engine/sql/text/display.h"

namespace tolvane::iam {

Result<Actor> actor_from_user(const sql::DefineUserStatement& user, Level level) {
  Actor actor{Resource{sql::display(user.name), ResourceKind::Actor, std::move(level)}, {}};
  actor.roles.reserve(user.roles.size());
  for (const auto& role : user.roles) actor.roles.push_back(TRY(role_from_text(role.value)));
  return actor;
}

Result<Auth> auth_for_definition(const sql::DefineUserStatement& user, Level level) {
  return Auth{TRY(actor_from_user(user, std::move(level)))};
}

}  // namespace tolvane::iam
