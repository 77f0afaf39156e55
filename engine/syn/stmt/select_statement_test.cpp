/*
 * Runs whole SELECT texts through the parser and compares one line of text per case with the
 * expected line. A parsed statement is flattened into tokens for the clauses it holds, followed by
 * a bar and the unread rest; an error becomes "rec" or "fail" and its message. Three tables cover
 * accepted statements, syntax errors and the projection checks, so a new case usually needs just a
 * new row.
 */
#include "engine/syn/stmt/select_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/value.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_stmt_select_statement_test {

struct Case {
  std::string text;
  std::string expected;
};

// Writes a field the way the parser's error messages do; the parser's own helper is local to its
// source file and cannot be called from here.
std::string field_text(const sql::Field& f) {
  const auto* s = std::get_if<sql::Field::Single>(&f);
  if (s == nullptr) return "*";
  std::string out = sql::display(s->expr);
  if (s->alias) out += " AS " + sql::display(*s->alias);
  return out;
}

template <class T, class F>
std::string join(const std::vector<T>& items, F&& f) {
  std::string out;
  // An empty out stands for "first item", which works as long as f does not return empty text for
  // it. f has to return a std::string, because a literal plus a character pointer would not
  // compile.
  for (const auto& i : items) out += (out.empty() ? "" : ",") + f(i);
  return out;
}

// The statement as a compact line: one token per clause that is present.
std::string summary(const sql::SelectStatement& s) {
  std::string out = s.expr.single ? "VALUE " : "";
  out += join(s.expr.fields, field_text);
  if (s.omit) out += " omit:" + join(s.omit->idioms, [](const sql::Idiom& i) { return sql::display(i); });
  // The first piece is wrapped in std::string so that the additions join strings and not character
  // pointers.
  out += std::string(" from:") + (s.only ? "ONLY " : "") +
         join(s.what.values, [](const sql::Value& v) { return sql::display(v); });
  if (s.with) {
    // std::get_if takes a pointer, so the value is taken out of the optional and its address
    // passed; whatever is not an index list is printed as NOINDEX.
    if (const auto* idx = std::get_if<sql::With::Index>(&*s.with)) {
      out += " with:" + join(idx->names, [](const std::string& n) { return n; });
    } else {
      out += " with:NOINDEX";
    }
  }
  if (s.cond) out += " where:" + sql::display(s.cond->value);
  if (s.split) out += " split:" + join(s.split->splits, [](const sql::Split& x) { return sql::display(x.value); });
  if (s.group) {
    // A present but empty group list is how the statement holds GROUP ALL, which differs from
    // having no group clause at all.
    out += " group:" + (s.group->groups.empty()
                            ? std::string("ALL")
                            : join(s.group->groups, [](const sql::Group& x) { return sql::display(x.value); }));
  }
  if (s.order) {
    out += " order:" + join(s.order->orders, [](const sql::Order& o) {
             // A random item is printed by name without touching its path, and the direction is
             // added for it too, giving "RAND()/asc".
             std::string t = o.random ? "RAND()" : sql::display(o.order);
             if (o.collate) t += "/c";
             if (o.numeric) t += "/n";
             t += o.direction ? "/asc" : "/desc";
             return t;
           });
  }
  // Limit is printed before start whatever the source order was, so "START 5 LIMIT 10" and "LIMIT
  // 10 START 5" give the same tokens.
  if (s.limit) out += " limit:" + sql::display(s.limit->value);
  if (s.start) out += " start:" + sql::display(s.start->value);
  if (s.fetch) out += " fetch:" + join(s.fetch->fetchs, [](const sql::Fetch& x) { return sql::display(x.value); });
  // Only the presence of a version is shown; a wrongly read datetime would not be noticed by these
  // cases.
  if (s.version) out += " version";
  if (s.timeout) out += " timeout:" + sql::display(s.timeout->value);
  if (s.parallel) out += " parallel";
  // Two levels are told apart here: the optional says that EXPLAIN was written, and the flag
  // inside it says whether FULL followed.
  if (s.explain) out += s.explain->value ? " explain:full" : " explain";
  return out;
}

// Keeps the kind of error in front of the message, so a case also fails when a recoverable miss
// turns into a final one or the reverse.
std::string read(std::string_view text) {
  auto r = select_statement(text);
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  return summary(r->value) + " | " + std::string(r->rest);
}

TEST(SelectStatement, Clauses) {
  // Several rows pin down where reading stops. "RAND(), name" leaves ", name" because a random
  // order takes no further items, while "a, b DESC" gives a direction to each item. The rows
  // ending in a semicolon, a parenthesis or a comma succeed and show that the ending is not
  // consumed. In the grouped rows, 1 and [1, 'a'] pass as static values beside the grouped name.
  const std::vector<Case> cases = {
      {"SELECT * FROM person", "* from:person | "},
      {"select name from person where age > 18 order by name desc limit 10 start 5",
       "name from:person where:age > 18 order:name/desc limit:10 start:5 | "},
      {"SELECT name FROM person START 5 LIMIT 10", "name from:person limit:10 start:5 | "},
      {"SELECT * FROM ONLY person:1", "* from:ONLY person:1 | "},
      {"SELECT VALUE name FROM person", "VALUE name from:person | "},
      {"SELECT *, name AS n FROM a, b;", "*,name AS n from:a,b | ;"},
      {"SELECT * OMIT secret, x.y FROM t", "* omit:secret,x.y from:t | "},
      {"SELECT * FROM t WITH NOINDEX", "* from:t with:NOINDEX | "},
      {"SELECT * FROM t WITH INDEX ix_a, ix_b WHERE a = 1", "* from:t with:ix_a,ix_b where:a = 1 | "},
      {"SELECT name FROM t SPLIT ON name", "name from:t split:name | "},
      {"SELECT online FROM t SPLIT online", "online from:t split:online | "},
      {"SELECT * FROM t SPLIT tags", "* from:t split:tags | "},
      {"SELECT name, count() FROM t GROUP BY name", "name,count() from:t group:name | "},
      {"SELECT name, 1 FROM t GROUP name", "name,1 from:t group:name | "},
      {"SELECT name, math::mean(v), [1, 'a'] FROM t GROUP BY name",
       "name,math::mean(v),[1, 'a'] from:t group:name | "},
      {"SELECT *, count() FROM t GROUP ALL", "*,count() from:t group:ALL | "},
      {"SELECT name AS n FROM t ORDER BY n", "name AS n from:t order:n/asc | "},
      {"SELECT * FROM t ORDER name COLLATE NUMERIC DESC", "* from:t order:name/c/n/desc | "},
      {"SELECT * FROM t ORDER BY a, b DESC", "* from:t order:a/asc,b/desc | "},
      {"SELECT * FROM t order by rand()", "* from:t order:RAND()/asc | "},
      {"SELECT * FROM t ORDER BY RAND(), name", "* from:t order:RAND()/asc | , name"},
      {"SELECT * FROM t LIMIT BY 10 + 5", "* from:t limit:10 + 5 | "},
      {"SELECT * FROM t START AT 2", "* from:t start:2 | "},
      {"SELECT * FROM t FETCH author, comments", "* from:t fetch:author,comments | "},
      {"SELECT * FROM t VERSION d'2024-01-01T00:00:00Z'", "* from:t version | "},
      {"SELECT * FROM t TIMEOUT 5s PARALLEL", "* from:t timeout:5s parallel | "},
      {"SELECT * FROM t EXPLAIN FULL", "* from:t explain:full | "},
      {"SELECT * FROM t EXPLAIN", "* from:t explain | "},
      {"SELECT a FROM t)", "a from:t | )"},
      {"SELECT a FROM t, ", "a from:t | , "},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed text tells which row it was.
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

// The tail of the message when text is left over after the last readable clause. It begins with a
// space because it follows the column number, and rows wrap it in std::string since a literal and
// a string_view cannot be added.
constexpr std::string_view kEnd =
    " expected one of WITH, WHERE, SPLIT, GROUP, ORDER, LIMIT, START, FETCH, VERSION, TIMEOUT, PARALLEL, or EXPLAIN";

TEST(SelectStatement, Errors) {
  // A lone "LIMIT" or "WHERE" counts as a clause that was not read, so the failure is at column
  // 22, its first letter. "VERSION x" and "ORDER BY ," have got past their keyword and fail inside
  // the clause, with their own message or hint. In "SELECT VALUE a, b" the comma at column 15
  // fails because VALUE takes one expression and a space must follow. COLLATE after DESC is left
  // over because it belongs before the direction.
  const std::vector<Case> cases = {
      {"SELECTx", "rec Failed to parse query at line 1 column 7"},
      {"SELECT * INTO person", "fail Failed to parse query at line 1 column 10 expected FROM"},
      {"SELECT * FROMperson", "fail Failed to parse query at line 1 column 14"},
      {"SELECT * FROM person LIMIT", "fail Failed to parse query at line 1 column 22" + std::string(kEnd)},
      {"SELECT * FROM person WHERE", "fail Failed to parse query at line 1 column 22" + std::string(kEnd)},
      {"SELECT * FROM t LIMIT 5 WHERE x", "fail Failed to parse query at line 1 column 25" + std::string(kEnd)},
      {"SELECT * FROM t LIMIT 10 START 5 LIMIT 3", "fail Failed to parse query at line 1 column 34" + std::string(kEnd)},
      {"SELECT a FROM t x", "fail Failed to parse query at line 1 column 17" + std::string(kEnd)},
      {"SELECT * FROM t ORDER BY name DESC COLLATE", "fail Failed to parse query at line 1 column 36" + std::string(kEnd)},
      {"SELECT VALUE a, b FROM t", "fail Failed to parse query at line 1 column 15"},
      {"SELECT * FROM t WITH INDEX ", "fail Failed to parse query at line 1 column 28"},
      {"SELECT * FROM t WITH x", "fail Failed to parse query at line 1 column 22"},
      {"SELECT * FROM t GROUP BY ,", "fail Failed to parse query at line 1 column 26 expected a basic idiom"},
      {"SELECT * FROM t ORDER BY ,", "fail Failed to parse query at line 1 column 26 expected a basic idiom"},
      {"SELECT * FROM t VERSION x", "fail Failed to parse query at line 1 column 25 expected a datetime"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(SelectStatement, ProjectionChecks) {
  // The column is the position after the checked clause, not that of the offending path: "SELECT
  // age FROM t SPLIT name" has 28 characters, so its error is at column 29. In "SELECT name, age
  // ... GROUP BY name" the path lookup and the first field pass, and age is the first field left
  // without a reason to be there.
  const std::vector<Case> cases = {
      {"SELECT age FROM t SPLIT name",
       "fail Found 'name' in SPLIT ON clause at line 1 column 29, but field is is not present in SELECT expression"},
      {"SELECT count() FROM t GROUP BY name",
       "fail Found 'name' in GROUP BY clause at line 1 column 36, but field is is not present in SELECT expression"},
      {"SELECT name, age FROM t GROUP BY name",
       "fail Found 'age' in SELECT clause at line 1 column 38, but field is not an aggregate function, and is not "
       "present in GROUP BY expression"},
      {"SELECT * FROM t GROUP BY name",
       "fail Found '*' in SELECT clause at line 1 column 30, but field is not an aggregate function, and is not "
       "present in GROUP BY expression"},
      {"SELECT name AS n FROM t ORDER BY name",
       "fail Found 'name' in ORDER BY clause at line 1 column 38, but field is is not present in SELECT expression"},
      {"SELECT a FROM t ORDER BY b COLLATE NUMERIC DESC",
       "fail Found 'b COLLATE NUMERIC DESC' in ORDER BY clause at line 1 column 48, but field is is not present in "
       "SELECT expression"},
      // The split check runs before the order check.
      {"SELECT a FROM t SPLIT b ORDER BY c",
       "fail Found 'b' in SPLIT ON clause at line 1 column 24, but field is is not present in SELECT expression"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

}  // namespace engine_syn_stmt_select_statement_test
}  // namespace tolvane::syn
