/*
 * Checks that a SHOW record can be built from `since` alone or from all three fields, and that
 * leaving `since` out gives the Encode error whatever else is supplied.
 */
#include "engine/sql/ast/statements/show_statement_finish.h"

#include <gtest/gtest.h>

namespace tolvane::sql {
namespace engine_sql_ast_statements_show_statement_finish_test {

TEST(ShowStatementFinish, SinceIsTheOneRequiredField) {
  const ShowSince since(ShowSince::Versionstamp{5});

  auto only_since = show_statement_finish(std::nullopt, since, std::nullopt);
  // Stops the test on failure, so the dereference below never touches a missing result.
  ASSERT_TRUE(only_since.has_value()) << only_since.error().to_string();
  EXPECT_EQ(*only_since, (ShowStatement{std::nullopt, since, std::nullopt}));

  auto all = show_statement_finish(Table{"reading"}, since, 10u);
  ASSERT_TRUE(all.has_value()) << all.error().to_string();
  EXPECT_EQ(*all, (ShowStatement{Table{"reading"}, since, 10u}));

  // One case supplies both other fields and one supplies nothing, showing that they cannot make up
  // for `since`.
  for (auto missing : {show_statement_finish(Table{"reading"}, std::nullopt, 10u),
                       show_statement_finish(std::nullopt, std::nullopt, std::nullopt)}) {
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), EngineErrorKind::Encode);
    // The "Key encoding error: " prefix comes from to_string(); show_statement_finish passes only
    // the text after it.
    EXPECT_EQ(missing.error().to_string(), "Key encoding error: `ShowStatement` missing required field(s)");
  }
}

}  // namespace engine_sql_ast_statements_show_statement_finish_test
}  // namespace tolvane::sql
