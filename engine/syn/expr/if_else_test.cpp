/*
 * Checks IF/ELSE in both forms, then the subquery parser and its helpers for refused statements
 * and statement ends. The readers turn a parse into one string, so a table row covers tree, unread
 * text, error position and severity together. The helper tests call their functions directly and
 * inspect the error kinds, because the message text does not show every part of an error.
 */
#include "engine/syn/expr/if_else.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/statements/ifelse.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/subquery_expression.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "testing/expression_tree.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_expr_if_else_test {

// "[cond => value, ...] else value | rest", or the error.
std::string read(std::string_view text) {
  ParseSession session(text);
  auto r = if_else(text);
  // The error holds a place in the input, so the text that was parsed must be passed again to turn
  // that place into a line and column.
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  std::string out = "[";
  for (std::size_t i = 0; i < r->value.exprs.size(); ++i) {
    if (i > 0) out += ", ";
    // The kind of each branch value is written out because "{}" is read differently by the two
    // forms: an Object after THEN, a Block right after the condition.
    out += test::tree(r->value.exprs[i].first) + " => " + std::string(test::variant_name(r->value.exprs[i].second)) +
           " " + test::tree(r->value.exprs[i].second);
  }
  out += "]";
  if (r->value.close) out += " else " + std::string(test::variant_name(*r->value.close)) + " " + test::tree(*r->value.close);
  return out + " | " + std::string(r->rest);
}

struct Case {
  std::string text;
  std::string expected;
};

TEST(IfElse, WordedForm) {
  // Severity follows the cuts in worded_form. "IF $a THEN 1" lacks END at column 13, outside a
  // cut, and stays recoverable. After "ELSE IF " the condition and THEN are under cut, so the "{"
  // at column 25 ends the parse.
  const std::vector<Case> cases = {
      {"IF $a THEN 1 END", "[$a => Number 1] | "},
      {"if $a then 1 end", "[$a => Number 1] | "},
      {"IF $a THEN 1 ELSE IF $c THEN 2 ELSE 3 END;", "[$a => Number 1, $c => Number 2] else Number 3 | ;"},
      {"IF $a > 1 THEN $b + 1 ELSE $b - 1 END", "[($a > 1) => Expression ($b + 1)] else Expression ($b - 1) | "},
      {"IF $a THEN {} END", "[$a => Object {  }] | "},
      {"IF $a THEN 1", "rec Failed to parse query at line 1 column 13"},
      {"IF $a THEN 1 ELSE IF $c { 2 } END", "fail Failed to parse query at line 1 column 25"},
      // a lone ELSE takes END as its value, and then END is missing
      {"IF $a THEN 1 ELSE END", "rec Failed to parse query at line 1 column 22"},
      {"IF $a THEN 1 ELSE )", "fail Failed to parse query at line 1 column 19 expected an identifier"},
      {"IF $a THEN 1 ELSE IF $c THEN )", "fail Failed to parse query at line 1 column 30 expected an identifier"},
      {"IF $a THEN 1 ELSE IF $c 2 END", "fail Failed to parse query at line 1 column 25"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(IfElse, BracedForm) {
  // The braced form takes no END, so " END" is left unread. Once "ELSE IF " has been read, a THEN
  // in place of a block is final (column 21), while a missing space around the first condition is
  // only a recoverable miss.
  const std::vector<Case> cases = {
      {"IF $a {}", "[$a => Block {}] | "},
      {"IF $a { } ELSE IF $c { } ELSE { } END", "[$a => Block {}, $c => Block {}] else Block {} |  END"},
      {"IF $a {} ELSE {}", "[$a => Block {}] else Block {} | "},
      {"IF $a {} ELSE IF $c THEN 1 END", "fail Failed to parse query at line 1 column 21"},
      {"IF $a {} ELSE 1", "fail Failed to parse query at line 1 column 15"},
      {"IF $a{ }", "rec Failed to parse query at line 1 column 6"},
      {"IF$a {}", "rec Failed to parse query at line 1 column 3"},
      {"IFFY", "rec Failed to parse query at line 1 column 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(IfElse, IsAValue) {
  ParseSession session("");
  // END closes the last branch, so "+ 1" applies to the whole IF and not to the 2.
  auto v = binary_expression("IF $a THEN 1 ELSE 2 END + 1");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(test::tree(v->value), "(IF $a THEN 1 ELSE 2 END + 1)");
  // The depth count must be back at 0 after the parse, or later parses would start with part of
  // their nesting allowance used up.
  EXPECT_EQ(parse_depth(), 0);
  auto braced = operand("IF $a { } ELSE { }");
  ASSERT_TRUE(braced.has_value());
  EXPECT_EQ(test::variant_name(braced->value), "Subquery");
}

struct SubCase {
  std::string text;
  std::string expected;
};

// Works like `read`, but appends the hint itself, since error_message leaves it out. Two error
// kinds can carry one, with or without an expectation, so both are looked up.
std::string read_subquery(std::string_view text) {
  ParseSession session(text);
  auto r = subquery_expression(text);
  if (!r.has_value()) {
    std::string out = (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
    const auto& e = r.error().error;
    if (const auto* h = e.get_if<ParseError::Hint>()) out += " hint: " + std::string(h->hint);
    if (const auto* h = e.get_if<ParseError::ExpectationHint>()) out += " hint: " + std::string(h->hint);
    return out;
  }
  return std::string(test::variant_name(sql::Value(r->value))) + " " + test::tree(sql::Value(r->value)) + " | " +
         std::string(r->rest);
}

TEST(SubqueryExpression, ParenthesesAndStatements) {
  // In "(INFO FOR DB)" INFO is first read as a name, and the missing ")" is then replaced by the
  // hint at column 2. "(info)" closes properly and stays a name. "(info + )" fails for another
  // reason than a missing delimiter, so its own error is kept.
  const std::vector<SubCase> cases = {
      {"(1 + 2)", "Subquery sub(1 + 2) | "},
      {"( $a )", "Subquery sub($a) | "},
      {"(1 + 2", "fail Missing closing delimiter at line 1 column 7"},
      {"(1 2)", "fail Missing closing delimiter at line 1 column 3"},
      {"IF $a THEN 1 END", "Subquery IF $a THEN 1 END | "},
      // the statements a subquery may hold are read by the statement grammar
      {"(SELECT * FROM t)", "Subquery sub(SELECT * FROM t) | "},
      {"x", "rec Failed to parse query at line 1 column 1"},
      // a refused statement read as a name leaves the ")" missing: its hint is the failure
      {"(INFO FOR DB)", "fail Failed to parse query at line 1 column 2 hint: This statement is not allowed in a subquery"},
      {"( USE NS a )", "fail Failed to parse query at line 1 column 3 hint: This statement is not allowed in a subquery"},
      {"(info)", "Subquery sub(info) | "},
      {"(info + )", "fail Failed to parse query at line 1 column 9 expected an identifier"},
  };
  for (const SubCase& c : cases) EXPECT_EQ(read_subquery(c.text), c.expected) << c.text;
}

TEST(SubqueryExpression, RefusedStatementsCarryTheHint) {
  // The keyword list matches by prefix, in its order.
  for (const char* text : {"ANALYZE", "BEGIN", "BREAK", "CONTINUE", "COMMIT", "FOR", "INFO", "KILL", "LIVE", "OPTION",
                           "RELATE", "SLEEP", "THROW", "USE", "use ns", "USERS", "FORMAT", "INFORMATION", "LIVES"}) {
    // Prefix matching means "USERS" is caught by USE and "FORMAT" by FOR. A match alone therefore
    // does not prove that a statement was meant.
    EXPECT_TRUE(disallowed_statement_keyword(text).has_value()) << text;
  }
  for (const char* text : {"SELECT", "RETURN", "CREATE", "x", ""}) {
    EXPECT_FALSE(disallowed_statement_keyword(text).has_value()) << text;
  }
  // A statement that fails where a refused keyword stands gets the hint, keeping its severity and
  // expectation; other errors pass unchanged.
  const std::string text = "INFO FOR DB";
  // Three stand-alone parsers supply the errors: a recoverable one at the keyword, a final one
  // with an expectation at the keyword, and a final one four characters on, just past "INFO".
  auto plain_at_info = [&](Input in) -> Outcome<Unit> { return recoverable(ParseError::Plain{in}); };
  auto expected_at_info = [&](Input in) -> Outcome<Unit> { return failure(ParseError::Expectation{in, "a statement"}); };
  auto elsewhere = [&](Input in) -> Outcome<Unit> { return failure(ParseError::Plain{in.substr(4)}); };

  auto a = refused_statement_hint(plain_at_info(text));
  // The pointer is checked with ASSERT because the next line dereferences it.
  ASSERT_NE(a.error().error.get_if<ParseError::Hint>(), nullptr);
  EXPECT_EQ(a.error().error.get_if<ParseError::Hint>()->hint, kNotInSubquery);
  EXPECT_TRUE(a.error().is_recoverable());

  auto b = refused_statement_hint(expected_at_info(text));
  const auto* eh = b.error().error.get_if<ParseError::ExpectationHint>();
  ASSERT_NE(eh, nullptr);
  EXPECT_EQ(eh->hint, "This statement is not allowed in a subquery");
  EXPECT_EQ(eh->expected, "a statement");
  EXPECT_TRUE(b.error().is_failure());

  // The error's own position decides, not the start of the statement: at " FOR DB" no refused
  // keyword stands first, so the error stays Plain.
  auto c = refused_statement_hint(elsewhere(text));
  EXPECT_NE(c.error().error.get_if<ParseError::Plain>(), nullptr);
  // An ExpectationHint prints like a bare Expectation, so a test that compares only messages would
  // not notice a lost hint.
  EXPECT_EQ(test::error_message(b.error().error, text), "Failed to parse query at line 1 column 1 expected a statement");
}

TEST(SubqueryExpression, StatementEndExpected) {
  // The same unexpected "x" is tried with both severities: Cut makes the miss final, Keep leaves
  // it recoverable.
  auto cut = statement_end_expected(" x", kSelectClauses, EndSeverity::Cut);
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().is_failure());
  const auto* e = cut.error().error.get_if<ParseError::Expectation>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->expected, kSelectClauses);

  auto keep = statement_end_expected(" x", kDefineEventClauses, EndSeverity::Keep);
  ASSERT_FALSE(keep.has_value());
  EXPECT_TRUE(keep.error().is_recoverable());

  // Besides the end of the text, ";" and ")", the words THEN, ELSE and END end a statement,
  // because it may stand inside an IF. They must stay unread, since the IF parser reads them
  // itself.
  for (const char* text : {"", ";", " ;", ")", " THEN 1", " ELSE", " END"}) {
    auto ok = statement_end_expected(text, kDefineFieldClauses, EndSeverity::Cut);
    ASSERT_TRUE(ok.has_value()) << text;
    EXPECT_EQ(ok->rest, text);  // a look-ahead: nothing consumed
  }
}

}  // namespace engine_syn_expr_if_else_test
}  // namespace tolvane::syn
