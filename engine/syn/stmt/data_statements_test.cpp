/*
 * Checks the statement rules by turning each outcome into one line of text and comparing it with
 * the expected line. Small describers print the parts of a syntax node, and read_with joins that
 * description to the unread rest, or prints the kind of error with its message. A change in a
 * node, in the consumed length or in whether an error is final therefore shows up as a text
 * difference. The transaction, BREAK and CONTINUE checks compare the rest alone.
 */
#include "engine/syn/stmt/data_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "engine/syn/stmt/statement_clauses.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_stmt_data_statements_test {

// One row: the statement text and the whole line read_with should give for it.
struct Case {
  std::string text;
  std::string expected;
};

std::string values_text(const sql::Values& v) {
  std::string out;
  // The comma is chosen while out still lacks the new item, so the first value gets none: "a, b"
  // prints as "a,b".
  for (const auto& x : v.values) out += (out.empty() ? "" : ",") + sql::display(x);
  return out;
}

// Whatever is not one of the three tested operators prints as "+?=", so a new operator in a table
// needs its own line here first.
std::string op_text(const sql::Operator& o) {
  if (std::holds_alternative<sql::Operator::Equal>(o)) return "=";
  if (std::holds_alternative<sql::Operator::Inc>(o)) return "+=";
  if (std::holds_alternative<sql::Operator::Dec>(o)) return "-=";
  return "+?=";
}

std::string data_text(const sql::Data& d) {
  // The visitor picks its branch at compile time by the alternative's type. The cast at the end
  // hands std::visit the variant that Data is built on.
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, sql::Data::SetExpression>) {
          std::string out = "SET";
          // Items print as path, operator and value with no spaces between, so "name = 'x'" in the
          // input becomes "name='x'".
          for (const auto& [path, op, value] : x.items) {
            out += " " + sql::display(path) + op_text(op) + sql::display(value);
          }
          return out;
        } else if constexpr (std::is_same_v<T, sql::Data::UnsetExpression>) {
          std::string out = "UNSET";
          for (const auto& i : x.idioms) out += " " + sql::display(i);
          return out;
        } else if constexpr (std::is_same_v<T, sql::Data::PatchExpression>) {
          return "PATCH " + sql::display(x.value);
        } else if constexpr (std::is_same_v<T, sql::Data::MergeExpression>) {
          return "MERGE " + sql::display(x.value);
        } else if constexpr (std::is_same_v<T, sql::Data::ReplaceExpression>) {
          return "REPLACE " + sql::display(x.value);
        } else if constexpr (std::is_same_v<T, sql::Data::ContentExpression>) {
          return "CONTENT " + sql::display(x.value);
        } else {
          // Alternatives without a branch above still compile and print this word, which no table
          // expects.
          return "other";
        }
      },
      static_cast<const sql::Data::variant&>(d));
}

std::string output_text(const sql::Output& o) {
  // The numbers are positions in the Output variant, so reordering its alternatives changes what
  // is printed without a compile error.
  switch (o.index()) {
    case 0: return "NONE";
    case 1: return "NULL";
    case 2: return "DIFF";
    case 3: return "AFTER";
    case 4: return "BEFORE";
    default: {
      // Any index above 4 has to be Fields; std::get throws for another alternative. Only the
      // number of fields is printed, so "RETURN id, name" gives "fields:2" whatever the names are.
      const auto& f = std::get<sql::Fields>(o);
      return std::string(f.single ? "VALUE " : "") + "fields:" + std::to_string(f.fields.size());
    }
  }
}

template <class S>
std::string tail_text(const S& s) {
  // Each part brings its own leading space, so a statement without a tail adds nothing.
  std::string out;
  if (s.output) out += " return:" + output_text(*s.output);
  if (s.timeout) out += " timeout:" + sql::display(s.timeout->value);
  if (s.parallel) out += " parallel";
  return out;
}

// S is deduced from the describer passed in, which ties the describer to the rule's node type. The
// original text is also needed for errors, where the message gives a line and column in it.
template <class S, class F>
std::string read_with(F&& rule, std::string_view text, std::string (*describe)(const S&)) {
  auto r = rule(text);
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  return describe(r->value) + " | " + std::string(r->rest);
}

std::string create_text(const sql::CreateStatement& s) {
  std::string out = std::string(s.only ? "ONLY " : "") + values_text(s.what);
  if (s.data) out += " " + data_text(*s.data);
  return out + tail_text(s);
}
// The condition prints between the data and the tail, the order in which it is parsed.
std::string update_text(const sql::UpdateStatement& s) {
  std::string out = std::string(s.only ? "ONLY " : "") + values_text(s.what);
  if (s.data) out += " " + data_text(*s.data);
  if (s.cond) out += " where:" + sql::display(s.cond->value);
  return out + tail_text(s);
}
// FROM leaves no mark in the node, so "DELETE person" and "delete from person" give the same line.
std::string delete_text(const sql::DeleteStatement& s) {
  std::string out = std::string(s.only ? "ONLY " : "") + values_text(s.what);
  if (s.cond) out += " where:" + sql::display(s.cond->value);
  return out + tail_text(s);
}

// The rows separate a clause that never began from one that broke. "CREATE a SET" has no space
// after SET, so it succeeds and leaves " SET"; "CREATE a SET b" has begun the clause and fails at
// column 15, just past its 14 characters, where an operator should be. "CREATE a CONTENT )" fails
// at column 18, the parenthesis itself.
TEST(CreateStatement, Table) {
  const std::vector<Case> cases = {
      {"CREATE person", "person | "},
      {"create ONLY person:1 CONTENT { a: 1 }", "ONLY person:1 CONTENT { a: 1 } | "},
      {"CREATE person SET name = 'x', age += 1, tags +?= 'a'", "person SET name='x' age+=1 tags+?='a' | "},
      {"CREATE a, b RETURN NONE TIMEOUT 1s PARALLEL;", "a,b return:NONE timeout:1s parallel | ;"},
      {"CREATE a RETURN after", "a return:AFTER | "},
      // A field that begins with a RETURN word is a field.
      {"CREATE a RETURN nullable", "a return:fields:1 | "},
      {"CREATE a RETURN VALUE id", "a return:VALUE fields:1 | "},
      {"CREATE a RETURN id, name", "a return:fields:2 | "},
      {"CREATE a MERGE $x", "a MERGE $x | "},
      {"CREATE a CONTENTx", "a |  CONTENTx"},
      {"CREATE a RETURN", "a |  RETURN"},
      {"CREATEx", "rec Failed to parse query at line 1 column 7"},
      {"CREATE a SET", "a |  SET"},
      {"CREATE a SET b", "fail Failed to parse query at line 1 column 15"},
      {"CREATE a CONTENT )", "fail Failed to parse query at line 1 column 18 expected an identifier"},
      {"CREATE a TIMEOUT x", "fail Failed to parse '' as an integer: cannot parse integer from empty string."},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every failing row, each with its input.
  for (const Case& c : cases) EXPECT_EQ(read_with(create_statement, c.text, create_text), c.expected) << c.text;
}

// The expected text is the displayed form, not the input: an empty object written "{}" comes back
// with two spaces inside. In the last row WHERE and its space end at column 15, so the error is at
// 16.
TEST(UpdateStatement, Table) {
  const std::vector<Case> cases = {
      {"UPDATE person SET a = 1 WHERE b > 2 RETURN DIFF", "person SET a=1 where:b > 2 return:DIFF | "},
      {"UPDATE ONLY person:1 UNSET a, b.c", "ONLY person:1 UNSET a b.c | "},
      {"UPDATE t REPLACE {} PARALLEL", "t REPLACE {  } parallel | "},
      {"UPDATE t PATCH [] WHERE x", "t PATCH [] where:x | "},
      {"UPDATE t WHERE )", "fail Failed to parse query at line 1 column 16 expected an identifier"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(update_statement, c.text, update_text), c.expected) << c.text;
}

// The last row shows that WHERE with nothing after it is left unread rather than reported.
TEST(DeleteStatement, Table) {
  const std::vector<Case> cases = {
      {"DELETE person", "person | "},
      {"DELETE FROM ONLY person:1 WHERE a = 1 RETURN BEFORE", "ONLY person:1 where:a = 1 return:BEFORE | "},
      {"delete from person", "person | "},
      {"DELETE person WHERE", "person |  WHERE"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_with(delete_statement, c.text, delete_text), c.expected) << c.text;
}

// The name is stored without its dollar sign, so it is put back here.
std::string set_text(const sql::SetStatement& s) { return "$" + s.name + "=" + sql::display(s.what); }
std::string output_stmt_text(const sql::OutputStatement& s) {
  std::string out = sql::display(s.what);
  if (s.fetch) out += " fetch:" + std::to_string(s.fetch->fetchs.size());
  return out;
}
std::string kill_text(const sql::KillStatement& s) { return sql::display(s.id); }
std::string sleep_text(const sql::SleepStatement& s) { return sql::display(s.duration); }
std::string throw_text(const sql::ThrowStatement& s) { return sql::display(s.error); }
std::string use_text(const sql::UseStatement& s) {
  // A dash stands for a name that was not given, which keeps "USE NS a" apart from "USE DB a".
  return "ns=" + s.ns.value_or("-") + " db=" + s.db.value_or("-");
}
std::string foreach_text(const sql::ForeachStatement& s) {
  // Only the number of entries in the body is printed, so the loop's statements are not compared.
  return "$" + s.param.value.value + " in " + sql::display(s.range) + " entries:" +
         std::to_string(s.block.entries.size());
}

// "$x" alone is recoverable at column 3, where the "=" is missing, while "LET $x =" fails for good
// at column 9, the end of its 8 characters. RETURN without a value stays recoverable.
TEST(SmallStatements, SetAndReturn) {
  const std::vector<Case> sets = {
      {"LET $x = 1", "$x=1 | "},
      {"$x = 1 + 2", "$x=1 + 2 | "},
      {"let $x=[1]", "$x=[1] | "},
      {"$x", "rec Failed to parse query at line 1 column 3"},
      {"LET $x =", "fail Failed to parse query at line 1 column 9 expected an identifier"},
      {"LET $", "fail Failed to parse query at line 1 column 6"},
  };
  for (const Case& c : sets) EXPECT_EQ(read_with(set_statement, c.text, set_text), c.expected) << c.text;
  const std::vector<Case> returns = {
      {"RETURN 1 + 1", "1 + 1 | "},
      {"RETURN $x FETCH a, b", "$x fetch:2 | "},
      {"RETURN", "rec Failed to parse query at line 1 column 7"},
  };
  for (const Case& c : returns) EXPECT_EQ(read_with(output_statement, c.text, output_stmt_text), c.expected) << c.text;
}

TEST(SmallStatements, KillSleepThrowUse) {
  // The u prefix is not kept: both quoted spellings display the same plain literal.
  const std::vector<Case> kills = {
      {"KILL u'e72bee20-f49b-11ec-b939-0242ac120002'", "'e72bee20-f49b-11ec-b939-0242ac120002' | "},
      {"kill 'e72bee20-f49b-11ec-b939-0242ac120002'", "'e72bee20-f49b-11ec-b939-0242ac120002' | "},
      {"KILL $id", "$id | "},
  };
  for (const Case& c : kills) EXPECT_EQ(read_with(kill_statement, c.text, kill_text), c.expected) << c.text;
  // Cutting the line to three characters checks only that the miss is recoverable and leaves the
  // message open.
  EXPECT_EQ(read_with(kill_statement, "KILL 5", kill_text).substr(0, 3), "rec");
  EXPECT_EQ(read_with(sleep_statement, "SLEEP 1s", sleep_text), "1s | ");
  EXPECT_EQ(read_with(sleep_statement, "SLEEP1s", sleep_text).substr(0, 3), "rec");
  EXPECT_EQ(read_with(throw_statement, "THROW 1 + 2", throw_text), "1 + 2 | ");
  // One trailing space decides the kind of error: "USE NS " fails at column 8, whereas "USE NS",
  // checked below, is recoverable.
  const std::vector<Case> uses = {
      {"USE NS a DB b", "ns=a db=b | "},
      {"USE NS a", "ns=a db=- | "},
      {"use database b", "ns=- db=b | "},
      {"USE DB b NS a", "ns=- db=b |  NS a"},
      {"USE NS a DB", "ns=a db=- |  DB"},
      {"USE NS ", "fail Failed to parse query at line 1 column 8"},
      {"USE NS a DB (", "fail Failed to parse query at line 1 column 13"},
  };
  for (const Case& c : uses) EXPECT_EQ(read_with(use_statement, c.text, use_text), c.expected) << c.text;
  EXPECT_EQ(read_with(use_statement, "USE NS", use_text).substr(0, 3), "rec");
}

TEST(SmallStatements, ForAndTransactions) {
  EXPECT_EQ(read_with(foreach_statement, "FOR $x IN [1, 2] { CREATE t; }", foreach_text), "$x in [1, 2] entries:1 | ");
  EXPECT_EQ(read_with(foreach_statement, "FOR $x OF [1]", foreach_text),
            "fail Failed to parse query at line 1 column 8 expected IN");
  // Without the dollar sign the parameter misses before the rule has committed, so this is
  // recoverable, unlike the OF case above.
  EXPECT_EQ(read_with(foreach_statement, "FOR x IN [1] {}", foreach_text).substr(0, 3), "rec");

  // Generic because each statement has its own outcome type. Both kinds of error become "error",
  // so these checks do not tell them apart.
  auto rest_of = [](auto r) { return r.has_value() ? std::string(r->rest) : std::string("error"); };
  EXPECT_EQ(rest_of(begin_statement("BEGIN TRANSACTION;")), ";");
  EXPECT_EQ(rest_of(begin_statement("begin;")), ";");
  EXPECT_EQ(rest_of(cancel_statement("CANCEL TRANSACTION")), "");
  EXPECT_EQ(rest_of(commit_statement("COMMIT x")), " x");
  // BREAK and CONTINUE match the start of a longer word.
  EXPECT_EQ(rest_of(break_statement("breakfast")), "fast");
  EXPECT_EQ(rest_of(continue_statement("CONTINUE;")), ";");
}

}  // namespace engine_syn_stmt_data_statements_test
}  // namespace tolvane::syn
