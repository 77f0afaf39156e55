#include "engine/syn/stmt/statement_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/base.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/info.h"
#include "engine/sql/ast/statements/insert.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/ast/statements/relate.h"
#include "engine/sql/ast/statements/show.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_stmt_statement_forms_test {

struct Case {
  std::string text;
  std::string expected;
};

template <class S, class F>
std::string read_with(F&& rule, std::string_view text, std::string (*describe)(const S&)) {
  auto r = rule(text);
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  return describe(r->value) + " | " + std::string(r->rest);
}

std::string base_text(const sql::Base& b) {
  switch (b.index()) {
    case 0: return "Root";
    case 1: return "Ns";
    case 2: return "Db";
    default: return "Sc";
  }
}

std::string info_text(const sql::InfoStatement& s) {
  switch (s.index()) {
    case 0: return "Root";
    case 1: return "Ns";
    case 2: return "Db";
    case 3: return "Sc " + std::get<sql::InfoStatement::Sc>(s).name.value;
    case 4: return "Tb " + std::get<sql::InfoStatement::Tb>(s).name.value;
    default: {
      const auto& u = std::get<sql::InfoStatement::User>(s);
      return "User " + u.name.value + (u.base ? " on " + base_text(*u.base) : "");
    }
  }
}

constexpr std::string_view kInfoTargets = " expected ROOT, NAMESPACE, DATABASE, SCOPE, TABLE or USER";

TEST(InfoStatement, Targets) {
  const std::vector<Case> cases = {
      {"INFO FOR ROOT", "Root | "},
      {"info for kv", "Root | "},
      {"INFO FOR NS", "Ns | "},
      {"INFO FOR DATABASE;", "Db | ;"},
      {"INFO FOR SCOPE s", "Sc s | "},
      {"INFO FOR TB person", "Tb person | "},
      {"INFO FOR USER u", "User u | "},
      {"INFO FOR USER u ON DB", "User u on Db | "},
      {"INFO FOR US u ON kv", "User u on Root | "},
      {"INFO FOR", "fail Failed to parse query at line 1 column 9"},
      {"INFOx FOR DB", "rec Failed to parse query at line 1 column 5"},
      {"INFO FOR x", "fail Failed to parse query at line 1 column 10" + std::string(kInfoTargets)},
      {"INFO FOR TABLE (", "fail Failed to parse query at line 1 column 16" + std::string(kInfoTargets)},
      // Every error of the target names the targets.
      {"INFO FOR USER u ON x", "fail Failed to parse query at line 1 column 20" + std::string(kInfoTargets)},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(info_statement, c.text, info_text), c.expected) << c.text;
}

std::string insert_text(const sql::InsertStatement& s) {
  std::string out = std::string(s.ignore ? "IGNORE " : "") + sql::display(s.into);
  if (const auto* one = std::get_if<sql::Data::SingleExpression>(&s.data)) out += " single:" + sql::display(one->value);
  if (const auto* rows = std::get_if<sql::Data::ValuesExpression>(&s.data)) {
    for (const auto& row : rows->rows) {
      out += " (";
      for (const auto& [field, value] : row) out += sql::display(field) + "=" + sql::display(value) + ";";
      out += ")";
    }
  }
  if (s.update) out += " update:" + std::to_string(std::get<sql::Data::UpdateExpression>(*s.update).items.size());
  if (s.output) out += " return";
  if (s.timeout) out += " timeout";
  if (s.parallel) out += " parallel";
  return out;
}

TEST(InsertStatement, Table) {
  const std::vector<Case> cases = {
      {"INSERT INTO person { a: 1 }", "person single:{ a: 1 } | "},
      {"INSERT IGNORE INTO $t [{ a: 1 }]", "IGNORE $t single:[{ a: 1 }] | "},
      {"INSERT INTO t (a, b) VALUES (1, 2), (3, 4)", "t (a=1;b=2;) (a=3;b=4;) | "},
      // Every row has one value per field: a row of more or fewer names itself, and nothing is kept.
      {"INSERT INTO t (a, b) VALUES (1, 2, 3)",
       "fail Found 3 values in row 1 of VALUES at line 1 column 29, but the field list names 2 fields"},
      {"INSERT INTO t (a, b) VALUES (1, 2), (4)",
       "fail Found 1 value in row 2 of VALUES at line 1 column 37, but the field list names 2 fields"},
      {"INSERT INTO t (a) VALUES (1),\n  (2, 3), (4, 5, 6)",
       "fail Found 2 values in row 2 of VALUES at line 2 column 3, but the field list names 1 field"},
      {"INSERT INTO t (a) VALUES (1), (2)", "t (a=1;) (a=2;) | "},
      {"INSERT INTO t {} ON DUPLICATE KEY UPDATE a += 1, b = 2 RETURN NONE TIMEOUT 1s PARALLEL",
       "t single:{  } update:2 return timeout parallel | "},
      {"INSERT t {}", "rec Failed to parse query at line 1 column 8"},
      {"INSERT INTO t{}", "fail Failed to parse query at line 1 column 13 expected a parameter or a table name"},
      {"INSERT INTO t )", "fail Failed to parse query at line 1 column 15 expected an identifier"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(insert_statement, c.text, insert_text), c.expected) << c.text;
}

TEST(InsertStatement, ValueAsTargetIsExplained) {
  auto r = insert_statement("INSERT INTO [1] {}");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  const auto* h = r.error().error.get_if<ParseError::ExpectationHint>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->hint, "expressions aren't allowed here.");
  EXPECT_EQ(h->expected, "a parameter or a table name");
}

std::string relate_text(const sql::RelateStatement& s) {
  std::string out = std::string(s.only ? "ONLY " : "") + sql::display(s.from) + " -" + sql::display(s.kind) + "-> " +
                    sql::display(s.with);
  if (s.uniq) out += " unique";
  if (s.data) out += " data";
  if (s.output) out += " return";
  return out;
}

TEST(RelateStatement, Table) {
  const std::vector<Case> cases = {
      {"RELATE a:1->likes->b:2", "a:1 -likes-> b:2 | "},
      {"RELATE a:1 <- likes <- b:2", "b:2 -likes-> a:1 | "},
      {"RELATE ONLY $a->likes:1->[b:1, b:2] UNIQUE SET x = 1 RETURN NONE",
       "ONLY $a -likes:1-> [b:1, b:2] unique data return | "},
      {"RELATE a:1 likes", "fail Failed to parse query at line 1 column 12 expected `->` or `<-`"},
      {"RELATE a:1->likes<-b:2", "fail Failed to parse query at line 1 column 18"},
      {"RELATE x", "rec Failed to parse query at line 1 column 9 expected a thing"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(relate_statement, c.text, relate_text), c.expected) << c.text;
}

TEST(RelateStatement, SubqueryEnd) {
  auto r = relate_statement("RELATE (SELECT * FROM a)->e->b:1");
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(std::holds_alternative<Box<sql::Subquery>>(r->value.from.variant()));
  EXPECT_EQ(sql::display(r->value.with), "b:1");
}

std::string live_text(const sql::LiveStatement& s) {
  std::string out = std::to_string(s.expr.fields.size()) + " fields from " + sql::display(s.what);
  if (s.cond) out += " where:" + sql::display(s.cond->value);
  if (s.fetch) out += " fetch";
  return out;
}

TEST(LiveStatement, Table) {
  const std::vector<Case> cases = {
      {"LIVE SELECT * FROM person", "1 fields from person | "},
      {"LIVE SELECT DIFF FROM $t WHERE a = 1 FETCH b", "0 fields from $t where:a = 1 fetch | "},
      {"LIVE SELECT a, b FROM t;", "2 fields from t | ;"},
      {"LIVE SELECT * INTO t", "fail Failed to parse query at line 1 column 15 expected FROM"},
      {"LIVE SELECT * FROM $", "fail Failed to parse query at line 1 column 21 expected an identifier"},
      {"live select diff from t", "0 fields from t | "},
      // DIFF is a whole word: a field named with it at the start is that field.
      {"LIVE SELECT DIFFS FROM t", "1 fields from t | "},
      {"LIVE SELECT difference, a FROM t", "2 fields from t | "},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(live_statement, c.text, live_text), c.expected) << c.text;
}

TEST(LiveStatement, FreshIdsEachParse) {
  auto a = live_statement("LIVE SELECT * FROM t");
  auto b = live_statement("LIVE SELECT * FROM t");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(a->value.id, b->value.id);
  EXPECT_NE(a->value.id, a->value.node);
  EXPECT_EQ(a->value.id.bytes[6] >> 4, 4);  // version 4
}

std::string show_text(const sql::ShowStatement& s) {
  std::string out = s.table ? "table " + s.table->value : "database";
  if (const auto* v = std::get_if<sql::ShowSince::Versionstamp>(&s.since)) out += " since " + std::to_string(v->value);
  if (std::holds_alternative<sql::ShowSince::Timestamp>(s.since)) out += " since time";
  if (s.limit) out += " limit " + std::to_string(*s.limit);
  return out;
}

TEST(ShowStatement, Table) {
  const std::vector<Case> cases = {
      {"SHOW CHANGES FOR TABLE person SINCE 5", "table person since 5 | "},
      {"show changes for database since d'2024-01-01T00:00:00Z' LIMIT 10", "database since time limit 10 | "},
      {"SHOW CHANGES FOR x", "fail Failed to parse query at line 1 column 18 expected one of TABLE, DATABASE"},
      {"SHOW CHANGES FOR DataBase SINCE 1", "database since 1 | "},
      {"SHOW CHANGES FOR TABLE", "fail Failed to parse query at line 1 column 18 expected one of TABLE, DATABASE"},
      {"SHOW CHANGES FOR TABLE ", "fail Failed to parse query at line 1 column 24 expected a table name"},
      {"SHOW CHANGES FOR TABLE (", "fail Failed to parse query at line 1 column 24 expected a table name"},
      {"SHOW CHANGES FOR DATABASE FROM 1", "fail Failed to parse query at line 1 column 27 expected SINCE"},
      {"SHOW CHANGES FOR DATABASE SINCE x", "fail Failed to parse query at line 1 column 33 expected a datetime"},
      {"SHOW CHANGES FOR DATABASE SINCE 1 LIMIT x", "fail Failed to parse query at line 1 column 41"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(show_statement, c.text, show_text), c.expected) << c.text;
}

}  // namespace engine_syn_stmt_statement_forms_test
}  // namespace tolvane::syn
