// The explanations reach the user: a whole query that makes one of the known mistakes fails with
// the explanation under its caret, at the mistake, in every place the grammar refuses it; and the
// texts next to those mistakes that are valid still parse.
#include "engine/syn/frame/explanations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/query.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::syn {
namespace engine_syn_frame_explanations_test {

// "message line | explanation", from the rendered error of the whole query; "parsed" when it parses.
std::string outcome(std::string_view text) {
  const Result<sql::Query> r = parse_query(text);
  if (r.has_value()) return "parsed";
  const std::string shown = r.error().to_string();
  const std::string first = shown.substr(0, shown.find('\n'));
  // Searching from the end keeps a "^ " that occurs earlier, for instance in the echoed query,
  // from being taken for the marker.
  const std::size_t caret = shown.rfind("^ ");
  // The npos check matters: npos + 2 wraps round to 1, so substr would return nearly the whole
  // rendering as the explanation.
  std::string explain = caret == std::string::npos ? "" : shown.substr(caret + 2);
  if (!explain.empty() && explain.back() == '\n') explain.pop_back();
  return first + " | " + explain;
}

// One row of a table: place only labels a mismatch, while expected is compared with the entire
// string outcome() returns, so it is either "parsed" or both halves around the bar.
struct Case {
  const char* place;
  std::string text;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  // EXPECT_EQ, unlike ASSERT_EQ, lets the remaining rows run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.place << ": " << c.text;
}

// The line number is part of the prefix, so a failing query must stay on one line; each row
// appends its column, counted from 1.
const std::string kAt = "Parse error: Failed to parse query at line 1 column ";

// The column is that of the refused keyword, not of the branch around it: "IF true THEN" takes 12
// characters and a space follows, so INFO is at 14.
TEST(Explanations, StatementsThatMayNotStandInABranchOrParentheses) {
  const std::string hint = std::string(kNotInSubquery);
  check({
      {"worded first branch", "IF true THEN INFO FOR DB END;", kAt + "14 | " + hint},
      {"worded ELSE", "IF true THEN 1 ELSE USE NS a END", kAt + "21 | " + hint},
      {"worded ELSE IF", "IF true THEN 1 ELSE IF false THEN SLEEP 1s END", kAt + "35 | " + hint},
      {"worded, inside a value", "RETURN IF true THEN OPTION IMPORT END", kAt + "21 | " + hint},
      {"braced first block", "IF true { INFO FOR DB }", kAt + "11 | " + hint},
      {"braced ELSE block", "IF true { 1 } ELSE { LIVE SELECT * FROM t }", kAt + "22 | " + hint},
      {"braced, after an entry", "IF true { LET $x = 1; KILL $x }", kAt + "23 | " + hint},
      {"parentheses", "RETURN (INFO FOR DB)", kAt + "9 | " + hint},
      {"parentheses in a branch", "IF true THEN (USE NS a) END", kAt + "15 | " + hint},
      // The same words as names, and words they begin, are values as before.
      {"a field named info", "IF true THEN info END", "parsed"},
      {"a field named use in a block", "IF true { use }", "parsed"},
      {"a field named sleep in parentheses", "RETURN (sleep)", "parsed"},
      {"a word beginning with FOR", "IF true THEN format ELSE information END", "parsed"},
  });
}

TEST(Explanations, BracketsABasicIdiomCannotHold) {
  const std::string where = std::string(kNoWhereBasic);
  const std::string computed = std::string(kNoComputedBasic);
  // Shared by the rows whose bracket content starts at column 28: in "SELECT * FROM t ORDER BY
  // a[WHERE x = 1]" the "[" is at 27. Lengthening the text before a bracket means giving that row
  // its own column. The row with [$x] has one already, because its error stands after the "$", at
  // 29.
  const std::string at = kAt + "28 expected $, * or a number | ";
  check({
      {"ORDER BY, WHERE", "SELECT * FROM t ORDER BY a[WHERE x = 1]", at + where},
      {"ORDER BY, computed", "SELECT * FROM t ORDER BY a[(1 + 1)]", at + computed},
      {"ORDER, second path", "SELECT * FROM t ORDER a, b['x']", at + computed},
      {"SPLIT ON, parameter", "SELECT a FROM t SPLIT ON a[$x]", kAt + "29 expected $, * or a number | " + computed},
      {"SPLIT, question mark", "SELECT a FROM t SPLIT a, b[?c]", at + where},
      {"GROUP BY, WHERE", "SELECT * FROM t GROUP BY a[WHERE b > 1]", at + where},
      {"GROUP, second path", "SELECT * FROM t GROUP a, b[?c]", at + where},
      {"what a basic idiom holds", "SELECT * FROM t SPLIT a[0], a[*] ORDER BY a[1], b[$]", "parsed"},
  });
}

// The error stands at the arrow once a path has been read: in "DEFINE FIELD a->b ON t" the name is
// at 14 and the arrow at 15. With no name before the arrow, the expected text is an identifier
// instead, but the explanation stays the same.
TEST(Explanations, GraphStepsAfterALocalPath) {
  const std::string graph = std::string(kNoGraphsLocal);
  check({
      {"DEFINE FIELD", "DEFINE FIELD a->b ON t", kAt + "15 expected a local idiom | " + graph},
      {"DEFINE FIELD, after parts", "DEFINE FIELD a.b[0]<-c ON t", kAt + "20 expected a local idiom | " + graph},
      {"REMOVE FIELD", "REMOVE FIELD a<->b ON t", kAt + "15 expected a local idiom | " + graph},
      {"DEFINE INDEX, second column", "DEFINE INDEX i ON t FIELDS a, b->c", kAt + "32 expected a local idiom | " + graph},
      {"OMIT", "SELECT * OMIT a->b FROM t", kAt + "16 expected a local idiom | " + graph},
      {"at the start, as before", "DEFINE FIELD ->b ON t", kAt + "14 expected an identifier | " + graph},
      {"local paths", "DEFINE FIELD a.b[*] ON t; DEFINE INDEX i ON t FIELDS a, b.c", "parsed"},
  });
}

}  // namespace engine_syn_frame_explanations_test
}  // namespace tolvane::syn
