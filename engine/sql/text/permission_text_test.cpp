// The PERMISSIONS clause text, the debug text of permissions and the secrets definitions keep out
// of diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/text/debug.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/fmt.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {
namespace engine_sql_text_permission_text_test {

// Each call starts with an empty string and its own formatter, so whatever carries over between
// calls can come only from the per-thread pretty state.
std::string text(const Permissions& p, bool pretty) {
  std::string out;
  StringSink sink(out);
  Formatter f{sink, pretty};
  EXPECT_TRUE(permissions_display(p, f).has_value());
  return out;
}

// The arguments follow the order select, create, update, delete.
Permissions make(Permission s, Permission c, Permission u, Permission d) {
  return Permissions{std::move(s), std::move(c), std::move(u), std::move(d)};
}

const Permission kNone = Permission::None{};
const Permission kFull = Permission::Full{};
Permission where(bool b) { return Permission::Specific{Value(b)}; }

struct Case {
  std::string name;
  Permissions permissions;
  std::string compact;
  std::string pretty;
};

TEST(PermissionText, Display) {
  const std::vector<Case> cases = {
      {"all none", make(kNone, kNone, kNone, kNone), "PERMISSIONS NONE", "PERMISSIONS NONE"},
      {"all full", make(kFull, kFull, kFull, kFull), "PERMISSIONS FULL", "PERMISSIONS FULL"},
      {"two groups", make(kFull, kNone, kFull, kNone), "PERMISSIONS FOR select, update FULL, FOR create, delete NONE",
       "PERMISSIONS\n\tFOR select, update FULL\n\tFOR create, delete NONE"},
      {"one condition for all", make(where(true), where(true), where(true), where(true)),
       "PERMISSIONS FOR select, create, update, delete WHERE true",
       "PERMISSIONS\n\tFOR select, create, update, delete\n\t\tWHERE true"},
      {"no shortcut for three none", make(kNone, kNone, kNone, kFull),
       "PERMISSIONS FOR select, create, update NONE, FOR delete FULL",
       "PERMISSIONS\n\tFOR select, create, update NONE\n\tFOR delete FULL"},
      {"different conditions", make(where(true), where(false), where(true), kNone),
       "PERMISSIONS FOR select, update WHERE true, FOR create WHERE false, FOR delete NONE",
       "PERMISSIONS\n\tFOR select, update\n\t\tWHERE true\n\tFOR create\n\t\tWHERE false\n\tFOR delete NONE"},
  };
  // Both forms come from the same permissions. The state checks run after each case because a
  // depth left behind on this thread would shift the tabs of the cases after it.
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.permissions, false), c.compact) << c.name;
    EXPECT_EQ(text(c.permissions, true), c.pretty) << c.name;
    EXPECT_EQ(pretty_state().indent, 0u) << c.name;
    EXPECT_FALSE(pretty_state().pretty) << c.name;
  }
}

// A sink that refuses after `budget` writes.
class Refusing final : public TextSink {
 public:
  // A budget of 2 accepts two writes and refuses the third and all later ones; a budget of 0
  // refuses the first.
  explicit Refusing(int budget) : budget_(budget) {}
  FmtResult write(std::string_view) override {
    if (budget_-- <= 0) return std::unexpected(FmtError{});
    return {};
  }

 private:
  int budget_;
};

// Moves the refusal through the early writes: the keyword, the first FOR, its action and its
// condition. These lie at different depths, so the early returns leave from inside one or two open
// indents, and each must give its level back.
TEST(PermissionText, RefusalEndsTheTextAndRestoresTheDepth) {
  const auto p = make(where(true), kNone, kNone, kFull);
  // The whole text takes more than five writes, so even the largest budget here runs out before
  // the end.
  for (int budget = 0; budget < 6; ++budget) {
    Refusing sink(budget);
    Formatter f{sink, true};
    EXPECT_FALSE(permissions_display(p, f).has_value()) << budget;
    EXPECT_EQ(pretty_state().indent, 0u) << budget;
    EXPECT_FALSE(pretty_state().pretty) << budget;
  }
}

TEST(PermissionText, SingleAndDebug) {
  std::string out;
  StringSink sink(out);
  Formatter f{sink};
  ASSERT_TRUE(permission_display(where(true), f).has_value());
  EXPECT_EQ(out, "WHERE true");
  EXPECT_EQ(permission_debug(kNone), "None");
  EXPECT_EQ(permission_debug(kFull), "Full");
  // The inner text is taken from debug itself, so this checks only the wrapper and not how a
  // boolean is shown.
  EXPECT_EQ(permission_debug(where(true)), "Specific(" + debug(Value(true)) + ")");
}

TEST(PermissionText, Equality) {
  EXPECT_TRUE(permissions_eq(make(kNone, kFull, where(true), kNone), make(kNone, kFull, where(true), kNone)));
  // Only the condition of one action differs, so comparing the kinds of permission alone would
  // wrongly find these equal.
  EXPECT_FALSE(permissions_eq(make(kNone, kFull, where(true), kNone), make(kNone, kFull, where(false), kNone)));
  EXPECT_FALSE(permission_eq(kNone, kFull));
  EXPECT_TRUE(permission_eq(where(false), where(false)));
}

// The sample values are chosen so that two searches cover them all: the user's hash contains
// "argon2id" and each of the three keys ends in "-key".
TEST(PermissionText, SecretsStayOutOfDebugText) {
  DefineUserStatement user{Ident{"u"}, Base(Base::Root{}), "$argon2id$hash", "user-signing-key", {}, std::nullopt};
  DefineTokenStatement token{Ident{"t"}, Base(Base::Db{}), Algorithm::Hs512, "token-key", std::nullopt};
  DefineScopeStatement scope;
  scope.name = Ident{"s"};
  scope.code = "scope-key";
  for (const auto& d : {DefineStatement(user), DefineStatement(token), DefineStatement(scope)}) {
    // The definition is wrapped in a subquery value, so the test covers debug text reached through
    // nesting and not just a direct call on the statement.
    const std::string t = debug(Value(Subquery(d)));
    EXPECT_EQ(t.find("argon2id"), std::string::npos) << t;
    EXPECT_EQ(t.find("-key"), std::string::npos) << t;
    // A user's hash and key are left out with their fields; a token's or scope's key shows a
    // placeholder.
    if (std::holds_alternative<DefineUserStatement>(d)) {
      // The word "hash" occurs in the sample value as well as in a field name, so its absence
      // rules out both.
      EXPECT_EQ(t.find("hash"), std::string::npos) << t;
      EXPECT_EQ(t.find("code"), std::string::npos) << t;
      // Shows that the user's other fields are still printed; without it an empty text would pass
      // the searches above.
      EXPECT_NE(t.find("roles: []"), std::string::npos) << t;
    } else {
      EXPECT_NE(t.find("[redacted]"), std::string::npos) << t;
    }
  }
}

}  // namespace engine_sql_text_permission_text_test
}  // namespace tolvane::sql
