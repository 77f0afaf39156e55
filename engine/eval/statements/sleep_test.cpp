// SLEEP's permission: editing at the root, so only a root editor or owner (or an anonymous session
// with authentication off) may hold a statement's thread; every other session is refused before
// it waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/eval/compute.h"
#include "engine/iam/signin.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::eval {
namespace engine_eval_statements_sleep_test {

// Runs a one-nanosecond SLEEP under a chosen identity and reduces its outcome to a string, so that
// granted and refused sessions fit one table of expected texts. Each row supplies an auth, the
// authentication flag and the text; run builds fresh options from them, while the fixture's
// context and transaction serve every row.
class SleepTest : public test::IterationTest {
 protected:
  std::string run(const iam::Auth& auth, bool auth_enabled) {
    // Above zero, so the request alone does not trigger statement_compute's early return, yet too
    // short to slow the test.
    auto q = syn::parse_query("SLEEP 1ns");
    EXPECT_TRUE(q.has_value());
    // Works on a copy, so one row's identity and flag do not leak through opt_ into the next.
    dbs::Options opt = dbs::Options(opt_).with_auth(std::make_shared<const iam::Auth>(auth));
    opt.set_auth_enabled(auth_enabled);
    auto r = compute(q->value.statements.at(0), dbs::Frame(ctx_, opt, *txn_));
    // The name goes first, so an error of another type with the same message still fails the
    // comparison.
    if (!r) return std::string(r.error().name()) + ": " + r.error().to_string();
    return sql::display(*r);
  }
};

TEST_F(SleepTest, SessionsThatMayAndMayNotSleep) {
  const auto actor = [](iam::Level level, std::vector<iam::Role> roles) {
    iam::Auth a;
    a.actor.res = iam::Resource{"kim", iam::ResourceKind::Actor, std::move(level)};
    a.actor.roles = std::move(roles);
    return a;
  };
  // A completed SLEEP returns an empty sql::Value, which displays as NONE.
  const std::string allowed = "NONE";
  const std::string refused = "IamError: IAM error: Not enough permissions to perform this action";
  struct Case {
    const char* who;
    iam::Auth auth;
    bool auth_enabled;
    std::string expected;
  };
  // The two iam::Auth{} rows differ only in the flag, and the namespace and database owners hold
  // the root owner's role at a lower level, so each pair isolates one condition.
  const std::vector<Case> cases = {
      {"root owner", iam::auth_for_root(iam::Role::Owner), true, allowed},
      {"root editor", iam::auth_for_root(iam::Role::Editor), true, allowed},
      {"anonymous, authentication off", iam::Auth{}, false, allowed},
      {"root viewer", iam::auth_for_root(iam::Role::Viewer), true, refused},
      {"namespace owner", actor(iam::Level::Namespace{"test"}, {iam::Role::Owner}), true, refused},
      {"database owner", actor(iam::Level::Database{"test", "test"}, {iam::Role::Owner}), true, refused},
      {"scope user", actor(iam::Level::Scope{"test", "test", "viewer"}, {}), true, refused},
      {"anonymous, authentication on", iam::Auth{}, true, refused},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.auth, c.auth_enabled), c.expected) << c.who;
}

}  // namespace engine_eval_statements_sleep_test
}  // namespace tolvane::eval
