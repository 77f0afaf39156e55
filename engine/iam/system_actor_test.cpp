/*
 * Runs the system actor factories for root, namespace and database through one table, then checks
 * id, kind, level, roles and printed form of each result. The roles are compared as a whole
 * vector, so an extra role fails as surely as a wrong one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/iam/types/actor.h"
#include "engine/iam/types/level.h"

namespace tolvane::iam {
namespace engine_iam_system_actor_test {

TEST(SystemActor, OneRoleAtItsLevel) {
  struct Case {
    Actor actor;
    Level level;
    Role role;
    // Serves both as the expected to_string() result and as the trace label that tells which row
    // failed.
    const char* text;
  };
  const std::vector<Case> cases = {
      {Actor::system_for_root(Role::Owner), Level::Root{}, Role::Owner, "/Actor::system_auth(Owner)"},
      {Actor::system_for_namespace(Role::Viewer, "app"), Level::Namespace{"app"}, Role::Viewer,
       "/ns:app/Actor::system_auth(Viewer)"},
      {Actor::system_for_database(Role::Editor, "app", "main"), Level::Database{"app", "main"}, Role::Editor,
       "/ns:app/db:main/Actor::system_auth(Editor)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.actor.res.id, "system_auth");
    EXPECT_EQ(c.actor.res.kind, ResourceKind::Actor);
    EXPECT_EQ(c.actor.res.level, c.level);
    EXPECT_EQ(c.actor.roles, std::vector<Role>{c.role});
    EXPECT_FALSE(c.actor.is_anonymous());
    EXPECT_EQ(c.actor.to_string(), c.text);
  }
}

}  // namespace engine_iam_system_actor_test
}  // namespace tolvane::iam
