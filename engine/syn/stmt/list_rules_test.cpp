// The DEFINE FUNCTION clause loop and the spaced clauses: what ends the loop and what is read
// under cut.
#include "engine/syn/stmt/list_rules.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/start.h"

namespace tolvane::syn {
namespace engine_syn_stmt_list_rules_test {

// Ending the loop is a success with an empty vector, so the caller can go on with whatever follows
// the function body.
TEST(ListRules, FunctionClausesEndBeforeAnAbsentKeyword) {
  // The four texts are empty input, another keyword after the space, no space at all, and the
  // right keyword without its leading space.
  for (const char* t : {"", " WHERE x", ";", "COMMENT 'x'"}) {
    const std::string text = t;
    auto r = function_clauses(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_TRUE(r->value.empty());
    EXPECT_EQ(r->rest, text);  // the leading space stays unconsumed
  }
}

TEST(ListRules, APresentClauseKeywordCutsItsValue) {
  struct Row {
    std::string text;
    std::size_t value_at;
  };
  // value_at is the byte offset of the value: 1 + 7 + 1 gives 9 for COMMENT, the newline, keyword,
  // space, seven-character comment and space give 17, and 1 + 11 + 1 gives 13 for PERMISSIONS.
  for (const Row& row : {Row{" COMMENT 5", 9}, Row{"\ncomment /* c */ x", 17}, Row{" PERMISSIONS SOMETIMES", 13}}) {
    auto r = function_clauses(row.text);
    ASSERT_FALSE(r.has_value()) << row.text;
    EXPECT_TRUE(r.error().is_failure());
    // The error position points into row.text, so comparing addresses checks the exact byte, and
    // the text must outlive the result.
    EXPECT_EQ(r.error().error.position().data(), row.text.data() + row.value_at) << row.text;
  }
  // The value of a COMMENT names what was expected.
  const std::string bad = " COMMENT 5";
  auto r = function_clauses(bad);
  const ParseError& e = r.error().error;
  const auto* x = e.get_if<ParseError::Expectation>();
  const auto* xh = e.get_if<ParseError::ExpectationHint>();
  // The expectation can arrive as either of two error kinds, and both are accepted as long as the
  // wording is the same.
  ASSERT_TRUE(x != nullptr || xh != nullptr);
  EXPECT_EQ(x ? x->expected : xh->expected, "a strand");
}

TEST(ListRules, ACommentClauseTakesAText) {
  // A newline and a comment both count as the required space, and the semicolon ends the loop
  // because no space precedes it.
  const std::string text = "\ncomment /* c */ 'x' COMMENT \"y\";";
  auto r = function_clauses(text);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->value.size(), 2u);
  EXPECT_EQ(r->value[0], FunctionOption{FunctionOption::Comment{"x"}});
  EXPECT_EQ(r->value[1], FunctionOption{FunctionOption::Comment{"y"}});
  EXPECT_EQ(r->rest, ";");
}

TEST(ListRules, SpacedClausesNeedTheirLeadingSpace) {
  const std::string text = "LIMIT 1";
  auto r = spaced_limit_clause(text);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_recoverable());
  EXPECT_EQ(r.error().error.position().data(), text.data());
  // A text that begins with LIMIT serves for START as well, because the missing space is noticed
  // before a keyword is looked at.
  auto s = spaced_start_clause(text);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().is_recoverable());
}

}  // namespace engine_syn_stmt_list_rules_test
}  // namespace tolvane::syn
