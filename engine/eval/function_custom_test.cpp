// Database functions called with permissions in force: an anonymous caller meets the function's
// PERMISSIONS clause, evaluated with permissions off, before any argument is evaluated.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/eval/compute.h"
#include "engine/eval/compute_delegates.h"
#include "engine/iam/signin.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/output.h"
#include "engine/syn/frame/entries.h"
#include "testing/iteration_fixture.h"

namespace tolvane::test {
namespace engine_eval_function_custom_test {

class CustomFunctionTest : public IterationTest {
 protected:
  void define(const std::string& text) {
    const dbs::Options owner =
        dbs::Options(opt_).with_auth(std::make_shared<const iam::Auth>(iam::auth_for_root(iam::Role::Owner)));
    auto q = syn::parse_query(text);
    ASSERT_TRUE(q.has_value()) << text;
    const auto& s = std::get<sql::DefineStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    ASSERT_TRUE(eval::statement_compute(s, dbs::Frame(ctx_, owner, *txn_)).has_value()) << text;
  }
  // The answer of RETURN <call> for the anonymous caller of the fixture, or the error's text.
  std::string call(const std::string& text) {
    auto q = syn::parse_query("RETURN " + text);
    EXPECT_TRUE(q.has_value()) << text;
    if (!q) return "";
    const auto& s = std::get<sql::OutputStatement>(static_cast<const sql::StatementVariant&>(q->value.statements.at(0)));
    auto r = eval::statement_compute(s, dbs::Frame(ctx_, opt_, *txn_));
    if (!r) return "error: " + r.error().to_string();
    return sql::display(*r);
  }
};

TEST_F(CustomFunctionTest, PermissionsDecideBeforeTheArguments) {
  define("DEFINE FUNCTION fn::open($a: int) { $a + 1 } PERMISSIONS FULL");
  define("DEFINE FUNCTION fn::closed($a: int) { $a + 1 } PERMISSIONS NONE");
  define("DEFINE FUNCTION fn::gated($a: int) { $a + 1 } PERMISSIONS WHERE $allow = true");
  struct Case {
    const char* call;
    const char* want;
  };
  const Case cases[] = {
      {"fn::open(1)", "2"},
      {"fn::closed(1)", "error: You don't have permission to run the fn::closed function"},
      // The arguments are not evaluated when the permission refuses.
      {"fn::closed(<int> 'x')", "error: You don't have permission to run the fn::closed function"},
      {"fn::gated(1)", "error: You don't have permission to run the fn::gated function"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.call), c.want) << c.call;
  ctx_.add_value("allow", dbs::ContextValue::owned(sql::Value(true)));
  EXPECT_EQ(call("fn::gated(1)"), "2");
}

}  // namespace engine_eval_function_custom_test
}  // namespace tolvane::test
