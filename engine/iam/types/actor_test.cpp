/*
 * Pins the display texts of actors and resources, and the numbering of resource kinds, against
 * exact strings. The default actor is checked through a default Auth, which must start out
 * anonymous. Failed comparisons inside the tables do not stop the cases that follow.
 */
#include "engine/iam/types/actor.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/iam/types/auth.h"

namespace tolvane::iam {
namespace engine_iam_types_actor_test {

// The kind is fixed to Actor, so cases vary only in name, level and roles.
Actor user(std::string id, Level level, std::vector<Role> roles) {
  return Actor{Resource{std::move(id), ResourceKind::Actor, std::move(level)}, std::move(roles)};
}

TEST(Actor, DefaultIsAnonymous) {
  const Auth auth;
  EXPECT_TRUE(auth.actor.is_anonymous());
  EXPECT_EQ(auth.actor.res.id, "");
  EXPECT_EQ(auth.actor.res.kind, ResourceKind::Actor);
  EXPECT_EQ(auth.actor.res.level, Level{});
  EXPECT_TRUE(auth.actor.roles.empty());
}

TEST(Actor, Texts) {
  struct Case {
    Actor actor;
    std::string_view text;
  };
  // The level text brings its own closing slash: Root gives "/", then "Actor", "::", "root" and
  // "(Owner)" follow. Without roles the parentheses stay, as in bob().
  const std::vector<Case> cases = {
      {Actor{}, "Actor::Anonymous"},
      {user("root", Level::Root{}, {Role::Owner}), "/Actor::root(Owner)"},
      {user("ann", Level::Database{"app", "main"}, {Role::Viewer, Role::Editor}),
       "/ns:app/db:main/Actor::ann(Viewer, Editor)"},
      {user("bob", Level::Namespace{"app"}, {}), "/ns:app/Actor::bob()"},
      {user("eve", Level::Root{}, {Role::Editor, Role::Viewer, Role::Editor}), "/Actor::eve(Editor, Viewer, Editor)"},
      // At level No name and roles are not shown.
      {user("ghost", Level{}, {Role::Owner}), "Actor::Anonymous"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actor.to_string(), c.text);
}

TEST(Actor, RoleTextsKeepOrderAndRepeats) {
  const Actor actor = user("eve", Level::Root{}, {Role::Editor, Role::Viewer, Role::Editor});
  EXPECT_EQ(actor.role_texts(), (std::vector<std::string>{"Editor", "Viewer", "Editor"}));
  EXPECT_TRUE(Actor{}.role_texts().empty());
}

TEST(Resource, Texts) {
  struct Case {
    Resource resource;
    std::string_view text;
  };
  // Unlike an actor, a resource at level No is still printed in full: the level text is "No" with
  // no slash, so kind Any gives NoAny. An empty id keeps its quotes.
  const std::vector<Case> cases = {
      {Resource{"", ResourceKind::Namespace, Level::Root{}}, "/Namespace:\"\""},
      {Resource{"", ResourceKind::Table, Level::Database{"app", "main"}}, "/ns:app/db:main/Table:\"\""},
      {Resource{"person", ResourceKind::Document, Level::Scope{"app", "main", "web"}},
       "/ns:app/db:main/scope:web/Document:\"person\""},
      {Resource{"a\"b", ResourceKind::Any, Level{}}, "NoAny:\"a\"b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.resource.to_string(), c.text);
}

TEST(Resource, KindNames) {
  const std::vector<std::string_view> names = {"Any",      "Namespace", "Database", "Scope", "Table",
                                               "Document", "Option",    "Function", "Analyzer", "Parameter",
                                               "Model",    "Event",     "Field",    "Index", "Actor"};
  // Stops the test on a differing count, since the loop below would otherwise cast indexes that
  // are not kinds or leave kinds unchecked.
  ASSERT_EQ(names.size(), kResourceKindCount);
  // The position in the list is the kind's number, from Any at 0 to Actor at 14, so reordering the
  // enum fails here.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(name(static_cast<ResourceKind>(i)), names[i]);
  // One past the last kind gives an empty name.
  EXPECT_EQ(name(static_cast<ResourceKind>(kResourceKindCount)), "");
}

}  // namespace engine_iam_types_actor_test
}  // namespace tolvane::iam
