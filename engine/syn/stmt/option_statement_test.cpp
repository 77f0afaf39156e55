/*
 * Checks both readers by turning each outcome into one line of text and comparing it with a table
 * of expected lines. A success shows the value, a bar and the unread rest; an error shows "rec"
 * for recoverable or "fail" for final, then the message. Because the rest is part of the line,
 * reading too much or too little breaks the match.
 */
#include "engine/syn/stmt/option_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/statements/option.h"
#include "engine/sql/text/display.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_stmt_option_statement_test {

struct Case {
  std::string text;
  std::string expected;
};

std::string read_option(std::string_view text) {
  auto r = option_statement(text);
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  // The rest is printed unchanged after "| ", so "x=true |  = maybe" has two spaces: one from the
  // separator and one that the parser left unread.
  return r->value.name.value + "=" + (r->value.what ? "true" : "false") + " | " + std::string(r->rest);
}

std::string read_omit(std::string_view text) {
  auto r = omit_clause(text);
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  return sql::to_text(r->value).value() + " | " + std::string(r->rest);
}

TEST(OptionStatement, FlagAndValue) {
  // Columns count from 1: "OPTIONx" misses its space at column 7, just after the six letters, and
  // "OPTION " misses its name at column 8, one past the end.
  const std::vector<Case> cases = {
      {"OPTION x", "x=true | "},
      {"option x = false", "x=false | "},
      {"OPTION x=TRUE", "x=true | "},
      {"OPTION x = False;", "x=false | ;"},
      {"OPTION x = maybe", "x=true |  = maybe"},
      {"OPTIONx", "rec Failed to parse query at line 1 column 7"},
      {"OPTION ", "rec Failed to parse query at line 1 column 8 expected an identifier"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_option(c.text), c.expected) << c.text;
}

TEST(OmitClause, PathsAfterTheKeyword) {
  // The two errors lie on either side of the cut: "OMITa" still lacks the space and is
  // recoverable, while "OMIT ," has reached the list and is final.
  const std::vector<Case> cases = {
      {"OMIT a", "a | "},
      {"omit a, b , c FROM x", "a, b, c |  FROM x"},
      {"OMITa", "rec Failed to parse query at line 1 column 5"},
      {"OMIT ,", "fail Failed to parse query at line 1 column 6 expected a local idiom"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_omit(c.text), c.expected) << c.text;
}

}  // namespace engine_syn_stmt_option_statement_test
}  // namespace tolvane::syn
