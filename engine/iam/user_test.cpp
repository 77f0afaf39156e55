/*
 * Checks the conversion from a user definition to an actor through the actor's printed form, which
 * shows level path, name and roles in one string. It then checks the Auth wrapper and the refusal
 * of an unknown role.
 */
#include "engine/iam/user.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::iam {
namespace engine_iam_user_test {

sql::DefineUserStatement user(std::string name, std::vector<std::string> roles) {
  sql::DefineUserStatement definition;
  definition.name = sql::Ident{std::move(name)};
  for (auto& role : roles) definition.roles.push_back(sql::Ident{std::move(role)});
  return definition;
}

TEST(UserActor, FromDefinition) {
  struct Case {
    sql::DefineUserStatement user;
    Level level;
    std::string_view text;
  };
  // Role texts match in any letter case and repeats are kept, so OWNER, Viewer, owner gives Owner,
  // Viewer, Owner. An empty role list is accepted and prints as empty brackets.
  const std::vector<Case> cases = {
      {user("root", {"owner"}), Level::Root{}, "/Actor::root(Owner)"},
      {user("ann", {"OWNER", "Viewer", "owner"}), Level::Database{"app", "main"},
       "/ns:app/db:main/Actor::ann(Owner, Viewer, Owner)"},
      {user("ann smith", {"editor"}), Level::Namespace{"app"}, "/ns:app/Actor::`ann smith`(Editor)"},
      {user("42", {}), Level::Root{}, "/Actor::`42`()"},
  };
  for (const auto& c : cases) {
    const auto actor = actor_from_user(c.user, c.level);
    ASSERT_TRUE(actor.has_value()) << c.text;
    EXPECT_EQ(actor->res.kind, ResourceKind::Actor);
    EXPECT_EQ(actor->res.level, c.level);
    EXPECT_EQ(actor->to_string(), c.text);
  }
  const auto auth = auth_for_definition(user("ann smith", {"viewer"}), Level::Root{});
  ASSERT_TRUE(auth.has_value());
  EXPECT_EQ(auth->actor.res.id, "`ann smith`");
}

TEST(UserActor, StoredNameThatIsNotARoleIsRefused) {
  // The first role is valid, so this shows that one bad entry fails the whole call instead of
  // giving an actor with Viewer alone.
  const auto actor = actor_from_user(user("ann", {"viewer", "superuser"}), Level::Root{});
  ASSERT_FALSE(actor.has_value());
  EXPECT_EQ(actor.error().to_string(), "IAM error: Invalid role 'superuser'");
}

}  // namespace engine_iam_user_test
}  // namespace tolvane::iam
