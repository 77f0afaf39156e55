// Statement texts read back as the same statements: a table of every statement kind (and of the
// statements held inside values: subqueries, blocks, futures), each parsed, written, parsed again
// and compared, with the exact text it must be written as; then the cases the table cannot show:
// redacted secrets, the pretty form, and a sink that refuses.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/fmt.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::sql {
namespace engine_sql_text_statement_text_test {

// Signing keys are drawn afresh whenever a user or scope definition is read, and a live query's
// id whenever LIVE is read: they are no part of the text, so they are left out of the comparison.
void forget_keys(Query& q) {
  // Changes the query in place and looks at its top-level statements only. A user or scope
  // definition nested in a block keeps its drawn key, so such a row would not compare equal after
  // a second reading.
  for (Statement& s : q.value.statements) {
    if (auto* l = std::get_if<LiveStatement>(&s)) {
      // Both sides of a comparison come from parsed, so both end up with the same default ids.
      l->id = Uuid{};
      l->node = Uuid{};
    }
    auto* d = std::get_if<DefineStatement>(&s);
    if (!d) continue;
    // A definition holds one alternative, so at most one of these two lines has an effect, and
    // other definitions pass through unchanged.
    if (auto* u = std::get_if<DefineUserStatement>(d)) u->code.clear();
    if (auto* sc = std::get_if<DefineScopeStatement>(d)) sc->code.clear();
  }
}

// Reads a text and makes the result comparable by dropping its drawn keys. A text that does not
// parse is recorded as a failure together with the reader's message, and an empty Query is
// returned, because the ASSERT macros of GoogleTest cannot be used in a function that returns a
// value. Callers that go on to take the first statement should check the count first, as the table
// test does.
Query parsed(const std::string& text) {
  auto q = syn::parse_query(text);
  EXPECT_TRUE(q.has_value()) << text << "\n" << (q ? "" : q.error().to_string());
  if (!q) return Query{};
  forget_keys(*q);
  return std::move(*q);
}

// One row of the table. Since an empty expected text means "same as typed", a row cannot ask for
// an empty result.
struct Case {
  std::string text;      // query text as typed
  std::string expected;  // its written form; empty when it is the text itself
};

// Every row has to hold exactly one statement, which the round trip test asserts. The coverage
// test walks the same rows, so a new statement, definition or removal kind needs a row here before
// that test passes. Most rows are typed in the written form already; the others show what the
// writer normalises, such as INFO FOR NS becoming INFO FOR NAMESPACE, or a datetime losing its d
// prefix.
const std::vector<Case> kStatements = {
    // plain values and expressions
    {"1 + 2", ""},
    {"-3", ""},
    {"[1, 'a', { b: NONE }]", ""},
    {"a CONTAINSNOT b", ""},
    {"a @1@ 'x'", ""},
    {"a @@ 'x'", ""},
    {"v <10> [1, 2]", ""},
    {"v <10,EUCLIDEAN> [1, 2]", ""},
    {"v <3,MINKOWSKI 3> [1, 2]", ""},
    {"math::PI", ""},
    {"count()", ""},
    {"fn::greet(1, 2)", ""},
    // transactions and flow
    {"BEGIN TRANSACTION", ""},
    {"BEGIN", "BEGIN TRANSACTION"},
    {"CANCEL TRANSACTION", ""},
    {"COMMIT TRANSACTION", ""},
    {"BREAK", ""},
    {"CONTINUE", ""},
    {"ANALYZE INDEX name_idx ON person", ""},
    {"ANALYZE INDEX `name idx` ON person", ""},
    // writes
    {"CREATE person:one", ""},
    {"CREATE ONLY person:one SET name = 'one', age += 2 RETURN NONE TIMEOUT 5s PARALLEL", ""},
    {"CREATE person CONTENT { name: 'one' } RETURN AFTER", ""},
    {"CREATE person, cam_a MERGE { a: 1 } RETURN BEFORE", ""},
    {"UPDATE person UNSET a, b.c WHERE age > 18 RETURN DIFF", ""},
    {"UPDATE ONLY person:one PATCH [{ op: 'add', path: '/a', value: 1 }] RETURN name, age", ""},
    {"UPDATE person REPLACE { a: 1 } RETURN NULL", ""},
    {"DELETE person", ""},
    {"DELETE ONLY person:one", ""},
    {"DELETE person WHERE age < 3 RETURN BEFORE TIMEOUT 1m PARALLEL", ""},
    {"INSERT INTO person { name: 'one' }", ""},
    {"INSERT IGNORE INTO person (a, b) VALUES (1, 2), (3, 4)", ""},
    {"INSERT INTO person { a: 1 } ON DUPLICATE KEY UPDATE a += 1 RETURN NONE", ""},
    {"RELATE person:one -> likes -> person:two", ""},
    {"RELATE ONLY person:one -> likes -> person:two UNIQUE SET weight = 1 RETURN NONE", ""},
    // reads
    {"SELECT * FROM person", ""},
    {"SELECT VALUE name FROM person", ""},
    {"SELECT name AS n, age FROM ONLY person:one", ""},
    {"SELECT * OMIT secret, a.b FROM person", ""},
    {"SELECT * FROM person WITH NOINDEX WHERE a = 1", ""},
    {"SELECT * FROM person WITH INDEX a,b WHERE a = 1", ""},
    {"SELECT * FROM person WITH INDEX a, b", "SELECT * FROM person WITH INDEX a,b"},
    {"SELECT count() FROM person GROUP ALL", ""},
    {"SELECT a, b, count() FROM person GROUP BY a, b", ""},
    {"SELECT * FROM person SPLIT ON tags", ""},
    {"SELECT * FROM person ORDER BY a NUMERIC DESC, b COLLATE, c", ""},
    {"SELECT * FROM person ORDER BY RAND()", ""},
    {"SELECT * FROM person WHERE a > 1 ORDER BY a LIMIT 10 START 5 FETCH author, cam_a",
     ""},
    {"SELECT * FROM person VERSION d'2024-01-01T00:00:00Z' TIMEOUT 2s PARALLEL EXPLAIN FULL",
     "SELECT * FROM person VERSION '2024-01-01T00:00:00Z' TIMEOUT 2s PARALLEL EXPLAIN FULL"},
    {"SELECT * FROM person EXPLAIN", ""},
    {"SELECT ->likes->person AS friends FROM person:one", ""},
    {"SELECT ->(likes WHERE x > 1)->? FROM person:one", ""},
    {"SELECT <-(likes, follows AS l)<->person FROM person:one", ""},
    {"LIVE SELECT * FROM person", ""},
    {"LIVE SELECT name FROM person WHERE age > 1 FETCH author", ""},
    {"SHOW CHANGES FOR TABLE person SINCE 10 LIMIT 5", ""},
    {"SHOW CHANGES FOR DATABASE SINCE 10", ""},
    {"SHOW CHANGES FOR DATABASE SINCE d'2024-01-01T00:00:00Z'",
     "SHOW CHANGES FOR DATABASE SINCE '2024-01-01T00:00:00Z'"},
    {"KILL u'0189d7a3-0000-7000-8000-000000000000'", "KILL '0189d7a3-0000-7000-8000-000000000000'"},
    {"THROW 'bad'", ""},
    {"SLEEP 0ns", ""},
    {"SLEEP 1s", ""},
    {"LET $a = 1", ""},
    {"RETURN $a", ""},
    {"RETURN person:one FETCH author", ""},
    {"OPTION IMPORT", ""},
    {"OPTION IMPORT = TRUE", "OPTION IMPORT"},
    {"OPTION IMPORT = FALSE", ""},
    {"USE NS room_north DB cam_a", ""},
    {"USE NS room_north", ""},
    {"USE DB cam_a", ""},
    {"USE NS `room north`", ""},
    {"FOR $x IN [1, 2] { CREATE person SET n = $x; }", ""},
    // IF / ELSE: block form, or THEN form as soon as one body is not a block
    {"IF a { 1 } ELSE IF b { 2 } ELSE { 3 }", ""},
    {"IF a THEN 1 ELSE 2 END", ""},
    {"IF a THEN { 1 } ELSE 2 END", ""},
    // INFO
    {"INFO FOR ROOT", ""},
    {"INFO FOR NS", "INFO FOR NAMESPACE"},
    {"INFO FOR DATABASE", ""},
    {"INFO FOR SCOPE account", ""},
    {"INFO FOR TABLE person", ""},
    {"INFO FOR USER one", ""},
    {"INFO FOR USER one ON ROOT", ""},
    // DEFINE
    {"DEFINE NAMESPACE room_north", ""},
    {"DEFINE NAMESPACE `room north` COMMENT 'x'", ""},
    {"DEFINE DATABASE cam_a", ""},
    {"DEFINE DATABASE cam_a COMMENT 'x' CHANGEFEED 1d", ""},
    {"DEFINE FUNCTION fn::greet() { RETURN 1; } PERMISSIONS FULL", ""},
    {"DEFINE FUNCTION fn::greet($a: string, $b: option<int>) { RETURN $a; } COMMENT 'x' "
     "PERMISSIONS WHERE $auth.admin = true",
     ""},
    {"DEFINE ANALYZER simple TOKENIZERS BLANK,CLASS", ""},
    {"DEFINE ANALYZER simple TOKENIZERS blank, camel, punct FILTERS lowercase, ascii, "
     "edgengram(2, 10), ngram(1,3), snowball(english), uppercase COMMENT 'x'",
     "DEFINE ANALYZER simple TOKENIZERS BLANK,CAMEL,PUNCT FILTERS LOWERCASE,ASCII,"
     "EDGENGRAM(2,10),NGRAM(1,3),SNOWBALL(ENGLISH),UPPERCASE COMMENT 'x'"},
    {"DEFINE TOKEN key_a ON DATABASE TYPE HS512 VALUE 'secret'", ""},
    {"DEFINE TOKEN key_a ON SCOPE account TYPE EDDSA VALUE 'k' COMMENT 'x'", ""},
    {"DEFINE SCOPE account", ""},
    {"DEFINE SCOPE account SESSION 1h SIGNUP (CREATE user SET a = 1) SIGNIN (SELECT * FROM user) "
     "COMMENT 'x'",
     ""},
    {"DEFINE PARAM $limit VALUE 10 PERMISSIONS FULL", ""},
    {"DEFINE PARAM $limit VALUE 10 COMMENT 'x' PERMISSIONS WHERE $auth", ""},
    {"DEFINE TABLE person SCHEMALESS PERMISSIONS NONE", ""},
    {"DEFINE TABLE person DROP SCHEMAFULL COMMENT 'x' CHANGEFEED 1h PERMISSIONS FULL", ""},
    {"DEFINE TABLE adults SCHEMALESS AS SELECT count() FROM person WHERE age > 18 GROUP BY age "
     "PERMISSIONS NONE",
     ""},
    {"DEFINE TABLE person SCHEMALESS PERMISSIONS FOR select FULL, FOR create, update WHERE a = 1, "
     "FOR delete NONE",
     ""},
    {"DEFINE EVENT changed ON person WHEN $before != $after THEN (CREATE log SET a = 1), 2", ""},
    {"DEFINE FIELD name ON person PERMISSIONS FULL", ""},
    {"DEFINE FIELD name.first ON TABLE person FLEXIBLE TYPE string DEFAULT 'a' VALUE $value "
     "ASSERT $value != NONE COMMENT 'x' PERMISSIONS NONE",
     "DEFINE FIELD name.first ON person FLEXIBLE TYPE string DEFAULT 'a' VALUE $value "
     "ASSERT $value != NONE COMMENT 'x' PERMISSIONS NONE"},
    {"DEFINE FIELD tags[*] ON person TYPE array<string, 3> PERMISSIONS FULL", ""},
    {"DEFINE INDEX name_idx ON person FIELDS name", ""},
    {"DEFINE INDEX name_idx ON person FIELDS name, age UNIQUE COMMENT 'x'", ""},
    {"DEFINE INDEX body_idx ON post FIELDS body SEARCH ANALYZER like BM25(1.2,0.75) "
     "DOC_IDS_ORDER 100 DOC_LENGTHS_ORDER 100 POSTINGS_ORDER 100 TERMS_ORDER 100 "
     "DOC_IDS_CACHE 100 DOC_LENGTHS_CACHE 100 POSTINGS_CACHE 100 TERMS_CACHE 100 HIGHLIGHTS",
     ""},
    {"DEFINE INDEX body_idx ON post FIELDS body SEARCH ANALYZER like VS DOC_IDS_ORDER 1 "
     "DOC_LENGTHS_ORDER 2 POSTINGS_ORDER 3 TERMS_ORDER 4 DOC_IDS_CACHE 5 DOC_LENGTHS_CACHE 6 "
     "POSTINGS_CACHE 7 TERMS_CACHE 8",
     ""},
    {"DEFINE INDEX vec_idx ON item FIELDS v MTREE DIMENSION 4 DIST EUCLIDEAN TYPE F64 CAPACITY 40 "
     "DOC_IDS_ORDER 100 DOC_IDS_CACHE 100 MTREE_CACHE 100",
     ""},
    {"DEFINE INDEX vec_idx ON item FIELDS v MTREE DIMENSION 3 DIST MINKOWSKI 3 TYPE I16 CAPACITY 8 "
     "DOC_IDS_ORDER 10 DOC_IDS_CACHE 20 MTREE_CACHE 30",
     ""},
    {"DEFINE USER one ON ROOT PASSHASH '$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA' "
     "ROLES OWNER, VIEWER",
     ""},
    {"DEFINE USER one ON DATABASE PASSHASH 'h' ROLES EDITOR COMMENT 'x'", ""},
    // REMOVE
    {"REMOVE NAMESPACE room_north", ""},
    {"REMOVE DATABASE cam_a", ""},
    {"REMOVE FUNCTION fn::greet", ""},
    {"REMOVE ANALYZER simple", ""},
    {"REMOVE TOKEN key_a ON DATABASE", ""},
    {"REMOVE TOKEN key_a ON SCOPE account", ""},
    {"REMOVE SCOPE account", ""},
    {"REMOVE PARAM $limit", ""},
    {"REMOVE TABLE person", ""},
    {"REMOVE EVENT changed ON person", ""},
    {"REMOVE FIELD name.first ON person", ""},
    {"REMOVE INDEX name_idx ON person", ""},
    {"REMOVE USER one ON ROOT", ""},
    // statements inside values
    {"RETURN (SELECT * FROM person WHERE a = 1)", ""},
    {"RETURN { LET $a = 1; CREATE person SET a = $a; }", "RETURN {\nLET $a = 1;\nCREATE person SET a = $a;\n}"},
    {"RETURN <future> { SELECT * FROM person }", "RETURN <future> { SELECT * FROM person; }"},
    {"SELECT (DELETE person:one RETURN BEFORE) AS gone FROM person", ""},
    {"CREATE person SET n = (IF a { 1 } ELSE { 2 })", ""},
    {"{ DEFINE TABLE person SCHEMALESS PERMISSIONS NONE; REMOVE TABLE person; }",
     "{\nDEFINE TABLE person SCHEMALESS PERMISSIONS NONE;\nREMOVE TABLE person;\n}"},
};

// Two checks work together for each row. The text comparison pins the exact spelling, and the
// second parse shows that nothing was lost in it: the statement with VERSION
// d'2024-01-01T00:00:00Z' is written without the d and must still give an equal query.
TEST(StatementText, EveryKindReadsBackAsItself) {
  for (const Case& c : kStatements) {
    // Adds the typed text to each failure below, including those recorded inside parsed, which
    // would otherwise not tell which row they belong to.
    SCOPED_TRACE(c.text);
    const Query first = parsed(c.text);
    // This has to stop the test rather than just record a failure, since front() on an empty list
    // is undefined. It also catches a row that holds more than one statement.
    ASSERT_EQ(first.value.statements.size(), 1u);
    // The statement is written, not the query, so the text has no closing semicolon and can equal
    // the typed row.
    auto text = to_text(first.value.statements.front());
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_EQ(*text, c.expected.empty() ? c.text : c.expected);
    const Query again = parsed(*text);
    EXPECT_EQ(again, first) << *text;
  }
}

// Rows paired short by an earlier build (their values with the first fields only) are written with
// NONE for the fields they lack, under the longest row's fields, so that the text reads back.
TEST(StatementText, ShortValuesRowsAreWrittenWithNone) {
  // value() throws on an idiom that does not parse, so a mistyped field name ends the test here
  // instead of giving a wrong row.
  const auto idiom = [](const char* text) { return syn::parse_idiom(text).value(); };
  const auto cell = [&](const char* field, std::int64_t n) { return std::pair{idiom(field), Value(Number(n))}; };
  struct RowsCase {
    std::vector<Data::ValuesExpression::Row> rows;
    std::string text;
  };
  // In the first case the longest row comes first, so (a, b) is the heading and the second row
  // becomes (3, NONE). In the second case the longer row comes last and still supplies the heading
  // (a, b.c), which leaves the first row as (1, NONE). The third shows a row with no cells at all,
  // padded to (NONE), and the fourth that rows of equal length are left alone.
  const std::vector<RowsCase> cases = {
      {{{cell("a", 1), cell("b", 2)}, {cell("a", 3)}}, "(a, b) VALUES (1, 2), (3, NONE)"},
      {{{cell("a", 1)}, {cell("a", 3), cell("b.c", 4)}}, "(a, b.c) VALUES (1, NONE), (3, 4)"},
      {{{}, {cell("a", 3)}}, "(a) VALUES (NONE), (3)"},
      {{{cell("a", 1), cell("b", 2)}, {cell("a", 3), cell("b", 4)}}, "(a, b) VALUES (1, 2), (3, 4)"},
      // Rows that name other fields come from no reader: written as they are.
      {{{cell("a", 1)}, {cell("b", 3), cell("c", 4)}}, "(a) VALUES (1), (3, 4)"},
  };
  for (const RowsCase& c : cases) {
    // The rows are built by hand and not read, because this is how short rows reach the writer.
    const Data data(Data::ValuesExpression{c.rows});
    EXPECT_EQ(*to_text(data), c.text);
    // Skips the case whose rows name different fields, as its second row has two values under a
    // heading of one field. It is recognised by its text: the other texts ending in (3, 4) begin
    // with "(a, ", and the other one beginning with "(a) " ends in (3).
    if (c.text.ends_with("(3, 4)") && c.text.starts_with("(a) ")) continue;
    // A data clause is not a statement by itself, so it is put behind an INSERT to be read.
    const Query back = parsed("INSERT INTO t " + c.text);
    ASSERT_EQ(back.value.statements.size(), 1u) << c.text;
    // Only the texts are compared here. The query read back has real NONE cells where the rows
    // built above had none, so the two structures may differ while the text stays the same.
    EXPECT_EQ(*to_text(back.value.statements.front()), "INSERT INTO t " + c.text);
  }
}

TEST(StatementText, EveryStatementKindIsInTheTable) {
  // One flag for each alternative, sized from the variants themselves, so an added kind enlarges
  // the list and is reported as unseen until the table has a row for it.
  std::vector<bool> seen(std::variant_size_v<StatementVariant>, false);
  std::vector<bool> defined(std::variant_size_v<DefineStatementVariant>, false);
  std::vector<bool> removed(std::variant_size_v<RemoveStatementVariant>, false);
  for (const Case& c : kStatements) {
    const Query q = parsed(c.text);
    for (const Statement& s : q.value.statements) {
      // Only the outermost statement of a row is counted. A CREATE inside a FOR block or a DELETE
      // inside a subquery does not tick its kind, so each kind needs a row of its own.
      seen[s.index()] = true;
      if (const auto* d = std::get_if<DefineStatement>(&s)) defined[d->index()] = true;
      if (const auto* r = std::get_if<RemoveStatement>(&s)) removed[r->index()] = true;
    }
  }
  // Models are not read from query text here: their forms are shown in ModelsAndOddShapes.
  defined[std::variant_size_v<DefineStatementVariant> - 1] = true;
  // Both lines take the model to be the last alternative of its variant. A kind added after it
  // would be ticked in its place, and the model itself would then be reported as unseen.
  removed[std::variant_size_v<RemoveStatementVariant> - 1] = true;
  // These are EXPECT checks, so one run lists every missing kind by its variant index instead of
  // stopping at the first.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "statement kind " << i;
  for (std::size_t i = 0; i < defined.size(); ++i) EXPECT_TRUE(defined[i]) << "definition kind " << i;
  for (std::size_t i = 0; i < removed.size(); ++i) EXPECT_TRUE(removed[i]) << "removal kind " << i;
}

// Shapes the reader does not make, written all the same.
TEST(StatementText, ModelsAndOddShapes) {
  DefineModelStatement m;
  // The hash is set to show that it stays out of the text: neither expected form below contains
  // it.
  m.hash = "model_file_hash";
  m.name = Ident{"detect"};
  m.version = "1.0.0";
  m.permissions = Permission::Full{};
  EXPECT_EQ(*to_text(DefineStatement(m)), "DEFINE MODEL ml::detect<1.0.0> PERMISSIONS FULL");
  // The same record is changed and written again to show that the comment comes between the name
  // and the permissions.
  m.comment = Strand{"x"};
  m.permissions = Permission::None{};
  EXPECT_EQ(*to_text(DefineStatement(m)), "DEFINE MODEL ml::detect<1.0.0> COMMENT 'x' PERMISSIONS NONE");
  EXPECT_EQ(*to_text(RemoveStatement(RemoveModelStatement{Ident{"detect"}, "1.0.0"})),
            "REMOVE MODEL ml::detect<1.0.0>");
  // Function and model names are written as stored; other names are escaped.
  EXPECT_EQ(*to_text(RemoveStatement(RemoveFunctionStatement{Ident{"a::b"}})), "REMOVE FUNCTION fn::a::b");
  // The space makes the parameter name need backticks, and the dollar sign stays outside them.
  EXPECT_EQ(*to_text(RemoveStatement(RemoveParamStatement{Ident{"a b"}})), "REMOVE PARAM $`a b`");

  // Rows without any row still write their shape.
  EXPECT_EQ(*to_text(Data(Data::ValuesExpression{})), "() VALUES ");
  // Empty data gives an empty text and not a failure, so the result still holds a value.
  EXPECT_EQ(*to_text(Data(Data::EmptyExpression{})), "");

  // A LET name is written as stored, with no escaping.
  EXPECT_EQ(*to_text(Statement(SetStatement{"a-b", Value(Number(std::int64_t{1}))})), "LET $a-b = 1");
}

TEST(StatementText, AQueryWritesEachStatementWithItsSemicolon) {
  // The last statement is typed without a semicolon, and the expected text has one. The
  // statements, typed on one line, are each written on their own line.
  const Query q = parsed("USE NS a DB b; SELECT * FROM person; RETURN 1");
  EXPECT_EQ(*to_text(q), "USE NS a DB b;\nSELECT * FROM person;\nRETURN 1;");
  EXPECT_EQ(parsed(*to_text(q)), q);
}

// The plain and the redacted form are taken from the same parsed statement, so the difference
// between the two texts comes from the writing alone.
TEST(StatementText, SecretsAreRedactedOnlyWhereAsked) {
  const Query user = parsed("DEFINE USER one ON ROOT PASSHASH 'stored_hash' ROLES OWNER");
  const Query token = parsed("DEFINE TOKEN key_a ON NAMESPACE TYPE HS256 VALUE 'signing_key'");
  // These references point into the two queries above, which have to stay alive as long as they
  // are used.
  const Statement& u = user.value.statements.front();
  const Statement& t = token.value.statements.front();
  EXPECT_EQ(*to_text(u), "DEFINE USER one ON ROOT PASSHASH 'stored_hash' ROLES OWNER");
  // Only the content of the string is replaced. The quotes stay, so the statement keeps its shape,
  // and the roles after it are unchanged.
  EXPECT_EQ(*to_redacted_text(u), "DEFINE USER one ON ROOT PASSHASH '[REDACTED]' ROLES OWNER");
  EXPECT_EQ(*to_text(t), "DEFINE TOKEN key_a ON NAMESPACE TYPE HS256 VALUE 'signing_key'");
  EXPECT_EQ(*to_redacted_text(t), "DEFINE TOKEN key_a ON NAMESPACE TYPE HS256 VALUE '[REDACTED]'");
  // A secret inside a block is redacted too.
  const Query block = parsed("{ DEFINE USER one ON ROOT PASSHASH 'stored_hash' ROLES OWNER; }");
  // Checks only that the secret is absent, which holds however the block around it is laid out.
  const std::string text = *to_redacted_text(block.value.statements.front());
  EXPECT_EQ(text.find("stored_hash"), std::string::npos) << text;
  // A scope's or a user's signing key is never written at all.
  const Query scope = parsed("DEFINE SCOPE account SESSION 1h");
  const auto& sc = std::get<DefineScopeStatement>(std::get<DefineStatement>(scope.value.statements.front()));
  // parsed has already cleared the key, so a known one is put into a copy. Without it the
  // comparison below would pass even if the writer did print keys.
  DefineScopeStatement keyed = sc;
  keyed.code = "scope_key";
  EXPECT_EQ(*to_text(DefineStatement(keyed)), "DEFINE SCOPE account SESSION 1h");
}

TEST(StatementText, RolesAreUpperCased) {
  DefineUserStatement u;
  u.name = Ident{"one"};
  u.base = Base::Root{};
  u.hash = "h";
  // The third name shows two things. Upper casing follows the full Unicode rule, where ß becomes
  // SS and the name grows by a letter. The backticks remain although STRASSE is made of plain
  // letters like OWNER, so the need for escaping is judged on the stored name and not on the
  // upper-cased one.
  u.roles = {Ident{"owner"}, Ident{"viewer"}, Ident{"straße"}};
  EXPECT_EQ(*to_text(DefineStatement(u)), "DEFINE USER one ON ROOT PASSHASH 'h' ROLES OWNER, VIEWER, `STRASSE`");
}

// The short statements pin the exact layout, with a tab for each level; the longer query then
// shows that the added breaks do not change what is read.
TEST(StatementText, PrettyFormBreaksClausesOntoDeeperLines) {
  const Query table = parsed("DEFINE TABLE person SCHEMALESS PERMISSIONS NONE");
  EXPECT_EQ(*to_pretty_text(table.value.statements.front()), "DEFINE TABLE person SCHEMALESS\n\tPERMISSIONS NONE");
  const Query param = parsed("DEFINE PARAM $limit VALUE 10 PERMISSIONS FULL");
  EXPECT_EQ(*to_pretty_text(param.value.statements.front()), "DEFINE PARAM $limit VALUE 10\n\tPERMISSIONS FULL");
  const Query ifelse = parsed("IF a THEN 1 ELSE 2 END");
  // Neither body is a block, so write_ifelse uses the THEN form: THEN ends the first line, each
  // body moves one tab deeper, and ELSE and END return to the outer level.
  EXPECT_EQ(*to_pretty_text(ifelse.value.statements.front()), "IF a THEN\n\t1\nELSE\n\t2\nEND");
  // The pretty text of a query reads back as the same query, and the state is given back.
  const Query q = parsed(
      "DEFINE TABLE person SCHEMALESS PERMISSIONS FOR select FULL, FOR create, update, delete NONE; "
      "DEFINE FUNCTION fn::greet($a: string) { LET $b = 1; RETURN $a; } PERMISSIONS FULL; "
      "IF a { 1 } ELSE { 2 }");
  const std::string pretty = *to_pretty_text(q);
  // Asks for a newline and no more. The layout itself is covered by the exact texts above.
  EXPECT_NE(pretty.find('\n'), std::string::npos);
  EXPECT_EQ(parsed(pretty), q) << pretty;
  // pretty_state() is reached without a formatter and outlives the call, so a flag or an indent
  // left behind could affect the next text written.
  EXPECT_FALSE(pretty_state().pretty);
  EXPECT_EQ(pretty_state().indent, 0u);
}

// Lets the sink fail at a different point in each round and checks that the error comes back to
// the caller, that nothing more is written after it, and that the shared pretty state is restored
// on the way out.
TEST(StatementText, ARefusedWriteStopsTheTextAndGivesThePrettyStateBack) {
  const Query q = parsed("SELECT * FROM person WHERE a = 1 ORDER BY a LIMIT 3");
  // The statement has to take more than 11 writes. If it became shorter, the largest allowance
  // would let it finish and the check for a failed result would no longer hold.
  for (int allowed = 0; allowed < 12; ++allowed) {
    // A sink that accepts a set number of writes and refuses the rest. It discards the text,
    // because only the number of calls matters here.
    struct Refuses final : TextSink {
      int left;
      int after = 0;
      explicit Refuses(int n) : left(n) {}
      FmtResult write(std::string_view) override {
        if (left <= 0) {
          // Counts the refused calls, the first one included. With an allowance of 0 the opening
          // "SELECT " is refused at once and the count is 1.
          ++after;
          return std::unexpected(FmtError{});
        }
        --left;
        return {};
      }
    } sink(allowed);
    for (bool alternate : {false, true}) {
      // The sink is shared by the two rounds of this loop, so its allowance and its count are both
      // set again before each one.
      sink.left = allowed;
      sink.after = 0;
      Formatter f{sink, alternate};
      EXPECT_FALSE(statement_display(q.value.statements.front(), f).has_value());
      // Exactly one refused call means that every writer passed the error up at once. A writer
      // that ignored a failed result would go on to the next piece and raise this to 2 or more.
      EXPECT_EQ(sink.after, 1) << "writes after the refusal";
      // Checked after a failure, where the state can only be restored by code that also runs on an
      // early return.
      EXPECT_FALSE(pretty_state().pretty);
      EXPECT_EQ(pretty_state().indent, 0u);
    }
  }
}

}  // namespace engine_sql_text_statement_text_test
}  // namespace tolvane::sql

namespace tolvane::sql {
namespace engine_sql_text_statement_text_test {

// These helpers return the items one by one and not joined, so the commas between items in a
// DEFINE text are not part of them.
TEST(StatementText, ItemTextLists) {
  EXPECT_EQ(tokenizer_texts({Tokenizer::Blank, Tokenizer::Class}), (std::vector<std::string>{"BLANK", "CLASS"}));
  // The numbers inside a filter are part of its own text and are joined by a comma without a
  // space, just as in the DEFINE ANALYZER rows of the table.
  EXPECT_EQ(filter_texts({Filter::Ascii{}, Filter::EdgeNgram{2, 10}, Filter::Snowball{Language::Turkish}}),
            (std::vector<std::string>{"ASCII", "EDGENGRAM(2,10)", "SNOWBALL(TURKISH)"}));
  // A name with a space is escaped as well as upper-cased, and the backticks are part of the
  // returned item.
  EXPECT_EQ(role_names_upper({Ident{"owner"}, Ident{"a b"}}), (std::vector<std::string>{"OWNER", "`A B`"}));
  // No items give an empty list, not a list with one empty text.
  EXPECT_TRUE(tokenizer_texts({}).empty());
}

}  // namespace engine_sql_text_statement_text_test
}  // namespace tolvane::sql
