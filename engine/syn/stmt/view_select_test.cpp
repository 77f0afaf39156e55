/*
 * Checks the view query rules through tables of input and expected text. Each outcome is flattened
 * by summary into one line, so a single string comparison covers the parsed parts, the unread
 * rest, and the kind and position of an error.
 */
#include "engine/syn/stmt/view_select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/syn/frame/session.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_stmt_view_select_test {

// "fields=N[ single] from=a,b[ where][ group] | rest", or the error line.
std::string summary(std::string_view text, const Outcome<sql::View>& r) {
  // The prefix separates failures from recoverable misses, which the message and column alone
  // would not show.
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  const sql::View& v = r->value;
  std::string s = "fields=" + std::to_string(v.expr.fields.size()) + (v.expr.single ? " single" : "") + " from=";
  // The index is zero for the first table, so the comma goes only between names.
  for (std::size_t i = 0; i < v.what.tables.size(); ++i) s += (i ? "," : "") + v.what.tables[i].value;
  if (v.cond) s += " where";
  if (v.group) s += " group";
  // The rest is kept verbatim, leading space included, to pin exactly where the rule stopped.
  return s + " | " + std::string(r->rest);
}

struct Case {
  std::string text;
  std::string expected;
};

void run(Outcome<sql::View> (*rule)(Input), const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Opened anew for each case and alive until its rule has run and been summarized.
    ParseSession session(c.text);
    EXPECT_EQ(summary(c.text, rule(c.text)), c.expected) << c.text;
  }
}

// Columns show how far the parse got: "SELECT" has six characters, so its missing space is at
// column 7, while "SELECT * person" fails at column 10 because the space before the expected FROM
// is already read.
TEST(ViewSelect, CaseTable) {
  run(view_select,
      {
          {"SELECT * FROM person", "fields=1 from=person | "},
          {"select count() AS n, age FROM person, staff", "fields=2 from=person,staff | "},
          {"SELECT VALUE age FROM person", "fields=1 single from=person | "},
          {"SELECT * FROM person WHERE age > 18 GROUP BY age", "fields=1 from=person where group | "},
          // GROUP before WHERE leaves the WHERE to the caller.
          {"SELECT * FROM person GROUP age WHERE x", "fields=1 from=person group |  WHERE x"},
          {"SELECT * FROM person;", "fields=1 from=person | ;"},
          {"UPDATE person", "rec Failed to parse query at line 1 column 1"},
          {"SELECT", "fail Failed to parse query at line 1 column 7"},
          {"SELECT*", "fail Failed to parse query at line 1 column 7"},
          {"SELECT * person", "fail Failed to parse query at line 1 column 10 expected FROM"},
          {"SELECT * FROM", "fail Failed to parse query at line 1 column 14"},
      });
}

// The opening parenthesis shifts columns by one, so the missing FROM moves from 10 to 11. "person"
// misses both forms at column 1.
TEST(ViewSelect, BareOrInParentheses) {
  run(table_view,
      {
          {"SELECT * FROM person", "fields=1 from=person | "},
          {"(SELECT * FROM person WHERE a)", "fields=1 from=person where | "},
          // No space inside the parentheses, and a missing ")" is a recoverable miss.
          {"( SELECT * FROM person)", "rec Failed to parse query at line 1 column 2"},
          {"(SELECT * FROM person", "rec Failed to parse query at line 1 column 22"},
          {"(SELECT * person)", "fail Failed to parse query at line 1 column 11 expected FROM"},
          {"person", "rec Failed to parse query at line 1 column 1"},
      });
}

}  // namespace engine_syn_stmt_view_select_test
}  // namespace tolvane::syn
