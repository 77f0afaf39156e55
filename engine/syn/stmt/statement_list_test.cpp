// Statement lists and blocks: separators, empty statements, trailing semicolons and unclosed
// blocks, with a stand-in statement rule (a word; "BAD" fails the parse).
#include "engine/syn/stmt/statement_list.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/lex/ident_chars.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace engine_syn_stmt_statement_list_test {

Outcome<std::string_view> word_statement(Input in) {
  const Input at = optional_space(in);
  if (at.starts_with("BAD")) return failure(ParseError::Plain{at});
  auto [rest, w] = PARSE(word_chars(at));
  return success(optional_space(rest), w);
}

struct ListCase {
  const char* name;
  std::string text;
  bool braced;
  std::string expected;  // "ok a,b | rest", "rec @n", "fail @n", "unclosed @n from @m"
};

std::string describe(const std::string& text, const Outcome<std::vector<std::string_view>>& r) {
  auto off = [&](Input i) { return std::to_string(i.data() - text.data()); };
  if (r.has_value()) {
    std::string items;
    for (std::size_t i = 0; i < r->value.size(); ++i) items += (i ? "," : "") + std::string(r->value[i]);
    return "ok " + items + " | " + std::string(r->rest);
  }
  const ParseError& e = r.error().error;
  if (const auto* u = e.get_if<ParseError::UnclosedDelimiter>())
    return "unclosed @" + off(u->at) + " from @" + off(u->opened) + (r.error().is_failure() ? "" : " (recoverable!)");
  return std::string(r.error().is_failure() ? "fail @" : "rec @") + off(e.position());
}

TEST(StatementList, CaseTable) {
  const std::vector<ListCase> cases = {
      {"one statement", "a", false, "ok a | "},
      {"one semicolon after", "a;", false, "ok a | "},
      {"three semicolons together", "a;;;", false, "ok a | "},
      {"trailing semicolons with space", "a ; ;\n; ", false, "ok a | "},
      {"two statements", "a; b", false, "ok a,b | "},
      {"space between two semicolons is one separator", "a; ;b", false, "ok a,b | "},
      {"comment and lines between semicolons", "a; /* x */ ;\n; b", false, "ok a,b | "},
      {"semicolon alone", ";", false, "rec @0"},
      {"leading space and comments", " /* x */ a /* y */ ; -- z\n b -- end", false, "ok a,b | "},
      {"two statements without separator", "a b", false, "ok a | b"},
      {"failure of a later statement", "a; BAD", false, "fail @3"},
      {"failure of the first statement", "BAD", false, "fail @0"},
      {"empty block", "{}", true, "ok  | "},
      {"block with a semicolon only", "{ ; }x", true, "ok  | x"},
      {"block of two entries", "{ a; b }", true, "ok a,b | "},
      {"block with trailing separators", "{a;;}", true, "ok a | "},
      {"empty entry in a block is skipped", "{1; ;2}", true, "ok 1,2 | "},
      {"unclosed block at the end", "{a", true, "unclosed @2 from @0"},
      {"no brace", "a", true, "rec @0"},
      {"brace after space is no block", " {}", true, "rec @0"},
      {"failure inside a block", "{ a; BAD }", true, "fail @5"},
  };
  for (const ListCase& c : cases) {
    const auto r = c.braced ? braced_list(Input(c.text), word_statement) : statement_list(Input(c.text), word_statement);
    EXPECT_EQ(describe(c.text, r), c.expected) << c.name;
  }
}

TEST(StatementList, StatementsAndBlocks) {
  // ANALYZE and DEFINE INDEX reach their own rules from the statement choice.
  auto analyzed = parse_statements("  ANALYZE INDEX i ON x; define index i ON x FIELDS a");
  ASSERT_TRUE(analyzed.has_value());
  ASSERT_EQ(analyzed->value.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<sql::AnalyzeStatement>(analyzed->value[0]));
  EXPECT_TRUE(std::holds_alternative<sql::DefineStatement>(analyzed->value[1]));
  // The definitions that are parsed go through the statement choice.
  auto defined = parse_statements("DEFINE TABLE x; REMOVE TABLE x");
  ASSERT_TRUE(defined.has_value());
  EXPECT_EQ(defined->value.size(), 2u);
  // A block's entries are statements or values.
  const std::string b = "{ RETURN 1; LET $a = 2; $a }";
  auto blk = parse_block(b);
  ASSERT_TRUE(blk.has_value());
  ASSERT_EQ(blk->value.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<sql::OutputStatement>(blk->value[0]));
  EXPECT_TRUE(std::holds_alternative<sql::SetStatement>(blk->value[1]));
  EXPECT_TRUE(std::holds_alternative<sql::Value>(blk->value[2]));
}

}  // namespace engine_syn_stmt_statement_list_test
}  // namespace tolvane::syn
