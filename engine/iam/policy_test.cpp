#include "engine/iam/policy.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/util/log.h"

namespace tolvane::iam {
namespace engine_iam_policy_test {

using K = ResourceKind;
using R = Role;
constexpr Action V = Action::View;
constexpr Action E = Action::Edit;

const Level kRoot = Level::Root{};
const Level kNs = Level::Namespace{"app"};
const Level kOtherNs = Level::Namespace{"other"};
const Level kDb = Level::Database{"app", "main"};
const Level kOtherDb = Level::Database{"app", "logs"};
const Level kSc = Level::Scope{"app", "main", "web"};

Actor actor_at(Level level, std::vector<Role> roles) {
  return Actor{Resource{"ann", ResourceKind::Actor, std::move(level)}, std::move(roles)};
}

struct Grant {
  Level actor_level;
  std::vector<Role> roles;
  Action action;
  ResourceKind kind;
  Level level;
  bool allowed;
};

// Actor level x roles x action x resource kind x resource level.
const std::vector<Grant>& grants() {
  static const std::vector<Grant> table = {
      // Root owner: everything, everywhere.
      {kRoot, {R::Owner}, V, K::Any, kRoot, true},
      {kRoot, {R::Owner}, E, K::Any, kRoot, true},
      {kRoot, {R::Owner}, E, K::Actor, kRoot, true},
      {kRoot, {R::Owner}, E, K::Model, kDb, true},
      {kRoot, {R::Owner}, E, K::Namespace, kRoot, true},
      {kRoot, {R::Owner}, E, K::Document, kSc, true},
      {kRoot, {R::Owner}, V, K::Actor, kSc, true},
      // Root editor: edits non-IAM kinds at any level, never Any, Model or Actor.
      {kRoot, {R::Editor}, E, K::Table, kDb, true},
      {kRoot, {R::Editor}, E, K::Namespace, kRoot, true},
      {kRoot, {R::Editor}, E, K::Database, kNs, true},
      {kRoot, {R::Editor}, E, K::Scope, kDb, true},
      {kRoot, {R::Editor}, E, K::Document, kSc, true},
      {kRoot, {R::Editor}, E, K::Option, kDb, true},
      {kRoot, {R::Editor}, E, K::Function, kDb, true},
      {kRoot, {R::Editor}, E, K::Analyzer, kDb, true},
      {kRoot, {R::Editor}, E, K::Parameter, kDb, true},
      {kRoot, {R::Editor}, E, K::Event, kDb, true},
      {kRoot, {R::Editor}, E, K::Field, kDb, true},
      {kRoot, {R::Editor}, E, K::Index, kDb, true},
      {kRoot, {R::Editor}, E, K::Actor, kRoot, false},
      {kRoot, {R::Editor}, E, K::Actor, kDb, false},
      {kRoot, {R::Editor}, E, K::Model, kDb, false},
      {kRoot, {R::Editor}, E, K::Any, kRoot, false},
      {kRoot, {R::Editor}, V, K::Actor, kRoot, true},
      {kRoot, {R::Editor}, V, K::Model, kDb, true},
      // Root viewer: views all, edits nothing.
      {kRoot, {R::Viewer}, V, K::Any, kRoot, true},
      {kRoot, {R::Viewer}, V, K::Table, kSc, true},
      {kRoot, {R::Viewer}, E, K::Table, kDb, false},
      // Namespace viewer: its namespace and below only, never Edit.
      {kNs, {R::Viewer}, V, K::Namespace, kNs, true},
      {kNs, {R::Viewer}, V, K::Table, kDb, true},
      {kNs, {R::Viewer}, V, K::Document, kSc, true},
      {kNs, {R::Viewer}, V, K::Namespace, kRoot, false},
      {kNs, {R::Viewer}, V, K::Table, kOtherNs, false},
      {kNs, {R::Viewer}, V, K::Table, Level{Level::Database{"other", "main"}}, false},
      {kNs, {R::Viewer}, E, K::Table, kDb, false},
      {kNs, {R::Viewer}, E, K::Table, kNs, false},
      // Namespace editor and owner.
      {kNs, {R::Editor}, E, K::Database, kNs, true},
      {kNs, {R::Editor}, E, K::Namespace, kRoot, false},
      {kNs, {R::Editor}, E, K::Actor, kNs, false},
      {kNs, {R::Owner}, E, K::Actor, kNs, true},
      {kNs, {R::Owner}, E, K::Actor, kDb, true},
      {kNs, {R::Owner}, E, K::Actor, kRoot, false},
      {kNs, {R::Owner}, E, K::Table, kOtherNs, false},
      // Database owner: its database and scopes, not the namespace above, not a sibling database.
      {kDb, {R::Owner}, E, K::Table, kDb, true},
      {kDb, {R::Owner}, E, K::Scope, kSc, true},
      {kDb, {R::Owner}, E, K::Database, kNs, false},
      {kDb, {R::Owner}, E, K::Table, kOtherDb, false},
      {kDb, {R::Owner}, V, K::Table, kNs, false},
      {kDb, {R::Owner}, V, K::Any, kRoot, false},
      // Scope actor: only its scope.
      {kSc, {R::Owner}, E, K::Document, kSc, true},
      {kSc, {R::Viewer}, V, K::Document, kSc, true},
      {kSc, {R::Viewer}, V, K::Table, kDb, false},
      {kSc, {R::Owner}, E, K::Document, Level{Level::Scope{"app", "main", "api"}}, false},
      // Several roles: any that grants is enough.
      {kDb, {R::Viewer, R::Owner}, E, K::Model, kDb, true},
      {kDb, {R::Viewer, R::Editor}, E, K::Actor, kDb, false},
      {kDb, {R::Viewer, R::Viewer}, V, K::Field, kDb, true},
      // No roles: nothing.
      {kRoot, {}, V, K::Any, kRoot, false},
      {kRoot, {}, V, K::Table, kDb, false},
      {kDb, {}, E, K::Table, kDb, false},
      // Anonymous: nothing when the check runs.
      {Level{}, {}, V, K::Table, kDb, false},
      {Level{}, {}, E, K::Namespace, kRoot, false},
      {Level{}, {R::Owner}, V, K::Table, kRoot, false},
      // A namespace whose name spells a database path is not that database, and the reverse.
      {Level{Level::Namespace{"a/db:b"}}, {R::Owner}, E, K::Table, Level{Level::Database{"a", "b"}}, false},
      {Level{Level::Namespace{"a/db:b"}}, {R::Owner}, V, K::Table, Level{Level::Database{"a", "b"}}, false},
      {Level{Level::Database{"a", "b"}}, {R::Owner}, E, K::Table, Level{Level::Namespace{"a/db:b"}}, false},
      {Level{Level::Namespace{"a/db:b/scope:c"}}, {R::Owner}, E, K::Document,
       Level{Level::Scope{"a", "b", "c"}}, false},
      {Level{Level::Namespace{"a/db:b"}}, {R::Owner}, E, K::Table, Level{Level::Database{"a/db:b", "x"}}, true},
  };
  return table;
}

TEST(Policy, GrantTable) {
  for (const auto& g : grants()) {
    const Actor actor = actor_at(g.actor_level, g.roles);
    const Resource resource{"", g.kind, g.level};
    const auto result = is_allowed(actor, g.action, resource);
    const std::string what = actor.to_string() + " " + std::string(name(g.action)) + " " + resource.to_string();
    if (g.allowed) {
      EXPECT_TRUE(result.has_value()) << what;
      continue;
    }
    ASSERT_FALSE(result.has_value()) << what;
    EXPECT_EQ(result.error().to_string(), "IAM error: Not enough permissions to perform this action") << what;
    EXPECT_EQ(result.error(), EngineError(err::IamError{err::AccessError::not_allowed(
                                  actor.to_string(), std::string(name(g.action)), resource.to_string())}))
        << what;
  }
}

TEST(Policy, RootOwnerMayDoEverythingEverywhere) {
  const Actor owner = actor_at(kRoot, {R::Owner});
  for (const Level& level : {kRoot, kNs, kDb, kSc}) {
    for (std::size_t k = 0; k < kResourceKindCount; ++k) {
      for (Action action : {V, E}) {
        EXPECT_TRUE(is_allowed(owner, action, Resource{"", static_cast<K>(k), level}).has_value())
            << name(action) << " " << Resource{"", static_cast<K>(k), level}.to_string();
      }
    }
  }
}

TEST(Policy, ResponseNamesThePermittingRules) {
  const Resource table{"", K::Table, kDb};
  EXPECT_EQ(policies_is_allowed(actor_at(kRoot, {R::Viewer}), V, table).reasons, std::vector<std::size_t>{0});
  EXPECT_EQ(policies_is_allowed(actor_at(kRoot, {R::Editor, R::Owner}), E, table).reasons,
            (std::vector<std::size_t>{1, 2}));
  const auto refused = policies_is_allowed(actor_at(kRoot, {R::Viewer}), E, table);
  EXPECT_EQ(refused.decision, Decision::Deny);
  EXPECT_TRUE(refused.reasons.empty());
}

TEST(Policy, RefusalOfTheAnonymousActor) {
  const auto result = is_allowed(Actor{}, V, Resource{"", K::Table, kDb});
  ASSERT_FALSE(result.has_value());
  const auto* iam = result.error().get_if<err::IamError>();
  ASSERT_NE(iam, nullptr);
  const auto& refusal = std::get<err::AccessError::NotAllowed>(iam->error.kind);
  EXPECT_EQ(refusal.actor, "Actor::Anonymous");
  EXPECT_EQ(refusal.action, "View");
  EXPECT_EQ(refusal.resource, "/ns:app/db:main/Table:\"\"");
}

TEST(Policy, RefusalIsTraced) {
  log::CapturingSink sink;
  ASSERT_FALSE(is_allowed(actor_at(kDb, {R::Viewer}), E, Resource{"", K::Table, kDb}).has_value());
  ASSERT_TRUE(is_allowed(actor_at(kDb, {R::Viewer}), V, Resource{"", K::Table, kDb}).has_value());
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Trace);
  EXPECT_EQ(events[0].target, "rererare_core::iam");
  EXPECT_EQ(events[0].message, "Not enough permissions to perform this action");
}

// The embedded app runs with authentication disabled under the anonymous session: its statements
// are not checked at all. With authentication enabled, or with a signed-in actor, they are.
TEST(Policy, AnonymousSkipWhenAuthenticationIsDisabled) {
  const Auth anonymous;
  for (std::size_t k = 0; k < kResourceKindCount; ++k) {
    for (const Level& level : {kRoot, kNs, kDb, kSc}) {
      for (Action action : {V, E}) {
        const Resource resource{"", static_cast<K>(k), level};
        EXPECT_TRUE(check_allowed(anonymous, false, action, resource).has_value()) << resource.to_string();
        EXPECT_FALSE(check_allowed(anonymous, true, action, resource).has_value()) << resource.to_string();
      }
    }
  }
  const Auth viewer{actor_at(kDb, {R::Viewer})};
  EXPECT_FALSE(check_allowed(viewer, false, E, Resource{"", K::Table, kDb}).has_value());
  EXPECT_TRUE(check_allowed(viewer, false, V, Resource{"", K::Table, kDb}).has_value());
}

TEST(Policy, TextIsTheDocumentedPolicy) {
  EXPECT_EQ(kPolicyText.size(), 1034u);
  EXPECT_EQ(kPolicyText.front(), '\n');
}

}  // namespace engine_iam_policy_test
}  // namespace tolvane::iam
