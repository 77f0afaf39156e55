/*
 * Fixes the exact diagnostic text of values, kinds, operators, directions, statements and queries,
 * in the compact and the multi-line layout. Values are built by hand, while statements come from
 * parsing query text first, so those tests also depend on the parser. Two tests guard limits
 * instead of spelling: nesting far beyond the writer's depth limit must end in a cut, and stored
 * hashes and keys must not reach the text in either layout.
 */
#include "engine/sql/text/debug.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/dir.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/syn/frame/entries.h"

#include "engine/sql/value/array.h"
#include "engine/sql/value/geometry.h"
#include "engine/sql/value/object.h"
#include "engine/sql/value/regex.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace engine_sql_text_debug_test {

// A payload that is a record repeats the name, as in Strand(Strand(...)): first the alternative,
// then the record's type. Number is a union, so 5 shows as Number(Int(5)). Decimal keeps its
// trailing zero, 1.50, and a float with a whole value still shows .0.
TEST(Debug, ValuesShowVariantNameAndPayload) {
  Object obj;
  obj.entries.insert_or_assign("a", Value(Number(std::int64_t{1})));
  const std::pair<Value, std::string_view> cases[] = {
      {Value(), "None"},
      {Value(Value::Null{}), "Null"},
      {Value(true), "Bool(true)"},
      {Value(Number(std::int64_t{5})), "Number(Int(5))"},
      {Value(Number(1.0)), "Number(Float(1.0))"},
      {Value(Number(*Decimal::parse("1.50"))), "Number(Decimal(1.50))"},
      {Value(Strand{"a\"b\n"}), R"(Strand(Strand("a\"b\n")))"},
      {Value(Thing{"person", Id(std::int64_t{1})}), R"(Thing(Thing { tb: "person", id: Number(1) }))"},
      {Value(Array{{Value(true), Value()}}), "Array(Array([Bool(true), None]))"},
      {Value(*Regex::compile("a.c")), "Regex(/a.c/)"},
      {Value(Geometry(geo::Point{1, 2.5})), "Geometry(Point(Coord { x: 1.0, y: 2.5 }))"},
      {Value(Geometry(geo::Line{{{0, 0}, {1, -1}}})),
       "Geometry(Line(Line([Coord { x: 0.0, y: 0.0 }, Coord { x: 1.0, y: -1.0 }])))"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(debug(v), text);
  EXPECT_EQ(debug(Value(obj)), R"(Object(Object({"a": Number(Int(1))})))");
}

TEST(Debug, DeepNestingIsCutNotOverflowed) {
  Value v;
  // Moving v into the array and back keeps each step cheap; copying would duplicate the whole nest
  // built so far on every pass.
  for (int i = 0; i < 100000; ++i) { Array a; a.values.push_back(std::move(v)); v = Value(std::move(a)); }
  const std::string text = debug(v);
  EXPECT_NE(text.find(".."), std::string::npos);
  // One array level takes 16 characters, Array(Array([ and ])), so the uncut text would run to
  // about 1.6 million. Staying below 100000 shows that the writer stopped early.
  EXPECT_LT(text.size(), 100000u);
}

TEST(Debug, MultiLineFormIndentsEachLevel) {
  const DebugRequest ml{.multi_line = true};
  // The last item also ends in a comma, while an empty list stays [] on one line.
  EXPECT_EQ(debug(Value(Array{}), ml), "Array(\n    Array(\n        [],\n    ),\n)");
  EXPECT_EQ(debug(Value(), ml), "None");
  // Passing a Thing directly starts at the record itself, without the Thing( ) that a Value around
  // it would add.
  EXPECT_EQ(debug(Thing{"person", Id(std::int64_t{1})}, ml),
            "Thing {\n    tb: \"person\",\n    id: Number(\n        1,\n    ),\n}");
  Object obj;
  obj.entries.insert_or_assign("a", Value(true));
  obj.entries.insert_or_assign("b", Value(Object{}));
  EXPECT_EQ(debug(Value(obj), ml),
            "Object(\n"
            "    Object(\n"
            "        {\n"
            "            \"a\": Bool(\n"
            "                true,\n"
            "            ),\n"
            "            \"b\": Object(\n"
            "                Object(\n"
            "                    {},\n"
            "                ),\n"
            "            ),\n"
            "        },\n"
            "    ),\n"
            ")");
  // A line break inside a text is escaped, so it never breaks the layout.
  EXPECT_EQ(debug(Value(Strand{"a\nb"}), ml), "Strand(\n    Strand(\n        \"a\\nb\",\n    ),\n)");
}

TEST(Debug, KindsOperatorsAndDirections) {
  EXPECT_EQ(kind_debug(Kind(Kind::Option{Kind(Kind::Int{})})), "Option(Int)");
  EXPECT_EQ(kind_debug(Kind(Kind::Option{Kind(Kind::Int{})}), {.multi_line = true}), "Option(\n    Int,\n)");
  EXPECT_EQ(operator_debug(Operator(Operator::Add{})), "Add");
  // The payload of Matches is an optional, hence Some(2) and not a bare 2.
  EXPECT_EQ(operator_debug(Operator(Operator::Matches{std::uint8_t{2}})), "Matches(Some(2))");
  EXPECT_EQ(dir_debug(Dir::Both), "Both");
}

// ASSERT cannot be used in a function that returns a value, so a parse failure is recorded with
// EXPECT and an empty Query is returned.
Query parsed_query(const std::string& text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text;
  return q ? std::move(*q) : Query{};
}

TEST(Debug, StatementsShowTheirRecords) {
  const Query cont = parsed_query("CONTINUE");
  // front() on an empty list is undefined, so the count is asserted before the statement is read.
  ASSERT_EQ(cont.value.statements.size(), 1u);
  // A record without fields is its name alone, in both forms.
  EXPECT_EQ(statement_debug(cont.value.statements.front()), "Continue(ContinueStatement)");
  EXPECT_EQ(statement_debug(cont.value.statements.front(), {.multi_line = true}),
            "Continue(\n    ContinueStatement,\n)");
  EXPECT_EQ(query_debug(cont), "Query(Statements([Continue(ContinueStatement)]))");

  const Query sel = parsed_query("SELECT * FROM person");
  const std::string text = statement_debug(sel.value.statements.front());
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
  // The full text is not compared.
  EXPECT_EQ(text.rfind("Select(SelectStatement { expr: ", 0), 0u) << text;
  EXPECT_NE(text.find("what: Values([Table(Table(\"person\"))])"), std::string::npos) << text;
}

// The last query puts DEFINE USER inside a block, so leaving out the secrets must also work below
// the top level of the statement list.
TEST(Debug, StatementsNeverShowSecrets) {
  const char* queries[] = {
      "DEFINE USER one ON ROOT PASSHASH 'stored_hash' ROLES OWNER",
      "DEFINE TOKEN key_a ON NAMESPACE TYPE HS256 VALUE 'signing_key'",
      "DEFINE SCOPE account SESSION 1h SIGNIN (SELECT * FROM user)",
      "{ DEFINE USER one ON ROOT PASSHASH 'stored_hash' ROLES OWNER; }",
  };
  for (const char* q : queries) {
    const Query query = parsed_query(q);
    for (const bool ml : {false, true}) {
      const std::string text = query_debug(query, {.multi_line = ml});
      EXPECT_EQ(text.find("stored_hash"), std::string::npos) << text;
      EXPECT_EQ(text.find("signing_key"), std::string::npos) << text;
      // The search is case-sensitive: the scope query selects from a lower-case user table and so
      // counts as a query without a user definition.
      const bool user = std::string_view(q).find("USER") != std::string_view::npos;
      if (user) {
        // For a user even the field names must be gone. The roles check below shows that the rest
        // of the record is still written.
        EXPECT_EQ(text.find("hash"), std::string::npos) << text;
        EXPECT_EQ(text.find("code"), std::string::npos) << text;
        EXPECT_NE(text.find(ml ? "roles: [\n" : "roles: [Ident("), std::string::npos) << text;
      } else {
        EXPECT_NE(text.find(ml ? "code: \"[redacted]\",\n" : "code: \"[redacted]\""), std::string::npos)
            << text;
      }
    }
  }
}

}  // namespace engine_sql_text_debug_test
}  // namespace tolvane::sql
