// The statement choices through the query entry: which kind each leading keyword builds, how the
// statements end, and the statements a subquery refuses; one statement by its leading keyword.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/stmt/statement_list.h"

namespace tolvane::syn {
namespace engine_syn_stmt_statement_alternatives_test {

// Indexed by the variant index of a sql::Statement, so the order has to be that of the variant's
// alternatives and not the alphabet: Continue stands before Cancel, and Update before Throw. An
// alternative added or moved in the variant needs the same change here, or the names after it
// shift and the tables below compare the wrong kinds.
constexpr const char* kKinds[] = {"Value", "Analyze", "Begin",  "Break",  "Continue", "Cancel", "Commit",
                                  "Create", "Define",  "Delete", "Foreach", "Ifelse", "Info",   "Insert",
                                  "Kill",   "Live",    "Option", "Output", "Relate",  "Remove", "Select",
                                  "Set",    "Show",    "Sleep",  "Update", "Throw",   "Use"};

// The kinds of the statements, or the first line of the error.
std::string kinds(std::string_view text) {
  auto r = parse_query(text);
  if (!r.has_value()) {
    const std::string m = r.error().to_string();
    // The full message goes on with the quoted source and a caret row, which the tables leave out.
    // With no newline in the message, find gives npos and substr keeps the whole of it.
    return "error: " + m.substr(0, m.find('\n'));
  }
  std::string out;
  // The comma goes in before each name but the first, so "BEGIN TRANSACTION; CANCEL" gives
  // "Begin,Cancel" and a query with no statements gives an empty string.
  for (const sql::Statement& s : r->value.statements) out += (out.empty() ? "" : ",") + std::string(kKinds[s.index()]);
  return out;
}

struct Case {
  std::string text;
  std::string expected;
};

TEST(StatementAlternatives, KindByKeyword) {
  // The kind names the form that was built, not the word that was typed: RETURN builds Output, LET
  // and a bare "$y = 2" both build Set, and FOR builds Foreach. Statements nested in a block are
  // not counted, so the FOR with BREAK and CONTINUE inside is one kind. "$x" alone reaches the "$"
  // row, misses there for want of an assignment and is read as a Value; a text led by "(" or a
  // digit has no row to try.
  const std::vector<Case> cases = {
      {"SELECT * FROM person", "Select"},
      {"select * from person; CREATE person SET a = 1", "Select,Create"},
      {"UPDATE person SET a = 1; DELETE person", "Update,Delete"},
      {"BEGIN; CREATE a; COMMIT TRANSACTION;", "Begin,Create,Commit"},
      {"BEGIN TRANSACTION; CANCEL", "Begin,Cancel"},
      {"LET $x = 1; $y = 2; RETURN $x", "Set,Set,Output"},
      {"IF $x { 1 } ELSE { 2 }", "Ifelse"},
      {"FOR $x IN [1] { BREAK; CONTINUE; }", "Foreach"},
      {"KILL $id; SLEEP 1s; THROW 'x'; USE NS a DB b", "Kill,Sleep,Throw,Use"},
      {"OPTION IMPORT", "Option"},
      {"ANALYZE INDEX a ON b; DEFINE INDEX i ON t FIELDS a", "Analyze,Define"},
      {"1 + 1", "Value"},
      {"$x", "Value"},
      {"(SELECT * FROM t)", "Value"},
      {"Kill $a", "Kill"},
      {"INFO FOR DB; INSERT INTO t {}; RELATE a:1->b->c:2", "Info,Insert,Relate"},
      {"LIVE SELECT * FROM t; SHOW CHANGES FOR DATABASE SINCE 1", "Live,Show"},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(c.text), c.expected) << c.text;
}

TEST(StatementAlternatives, Errors) {
  // The columns show how far the parser commits. In "SELECT * FROM person WHERE" the clause has no
  // condition, and the error stands at the W in column 22, not at the end of the text. A SELECT
  // may still take clauses, so its error lists them, while a finished CREATE expects the query to
  // end. The ANALYZE case has no hint, so its first line stops right after the column.
  const std::vector<Case> cases = {
      {"SELECT * FROM person WHERE",
       "error: Parse error: Failed to parse query at line 1 column 22 expected one of WITH, WHERE, SPLIT, GROUP, "
       "ORDER, LIMIT, START, FETCH, VERSION, TIMEOUT, PARALLEL, or EXPLAIN"},
      {"SELECT * FROM a CREATE b",
       "error: Parse error: Failed to parse query at line 1 column 17 expected one of WITH, WHERE, SPLIT, GROUP, "
       "ORDER, LIMIT, START, FETCH, VERSION, TIMEOUT, PARALLEL, or EXPLAIN"},
      {"CREATE a CREATE b",
       "error: Parse error: Failed to parse query at line 1 column 10 expected query to end"},
      {"ANALYZE INDEX a b", "error: Parse error: Failed to parse query at line 1 column 17"},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(c.text), c.expected) << c.text;
}

// A definition followed by what it does not take is refused where that stands, without the hint
// of a missing semicolon.
TEST(StatementAlternatives, ADefinitionEndsOnlyWhereItsStatementMayEnd) {
  const auto r = parse_query("DEFINE PARAM $q4 VALUE 4 : ;");
  ASSERT_FALSE(r.has_value());
  // The whole message is compared here, not just its first line, so the quoted source and the
  // caret row with its trailing space are fixed too. The colon is character 26 of the text, and
  // the expected list names the clauses that DEFINE PARAM could still have taken there.
  EXPECT_EQ(r.error().to_string(),
            "Parse error: Failed to parse query at line 1 column 26 expected VALUE, PERMISSIONS, or COMMENT\n"
            "  |\n"
            "1 | DEFINE PARAM $q4 VALUE 4 : ;\n"
            "  |                          ^ \n");
}

// A word no statement takes after a whole statement is pointed at where it stands, whatever the
// statement's kind; the message up to the column is all this table checks.
TEST(StatementAlternatives, AStrayWordIsPointedAtWhereItStands) {
  // Each entry must be complete without its semicolon, because the loop adds the stray word and
  // the semicolon itself. Several statements come both with and without an optional clause, as
  // DEFINE TABLE t with and without SCHEMAFULL, since what may follow differs between the two.
  const std::vector<std::string> statements = {
      "DEFINE NAMESPACE app",
      "DEFINE NS app COMMENT 'x'",
      "DEFINE DATABASE main",
      "DEFINE DB main CHANGEFEED 1h",
      "DEFINE FUNCTION fn::greet($n: string) { RETURN $n; }",
      "DEFINE FUNCTION fn::greet() { RETURN 1; } PERMISSIONS FULL",
      "DEFINE USER u ON ROOT PASSWORD 'p' ROLES VIEWER",
      "DEFINE TOKEN tk ON NAMESPACE TYPE HS512 VALUE 'k'",
      "DEFINE SCOPE acc SESSION 1h",
      "DEFINE PARAM $p VALUE 1",
      "DEFINE TABLE t SCHEMAFULL",
      "DEFINE TABLE t",
      "DEFINE TABLE v AS SELECT * FROM t",
      "DEFINE EVENT e ON t THEN (CREATE x)",
      "DEFINE FIELD f ON t TYPE string",
      "DEFINE INDEX i ON t FIELDS f",
      "DEFINE ANALYZER an TOKENIZERS blank",
      "DEFINE ANALYZER an",
      "REMOVE TABLE t",
      "REMOVE FIELD f ON t",
      "REMOVE NAMESPACE app",
      "SELECT * FROM t",
      "CREATE t:1 SET a = 1",
      "UPDATE t SET a = 1",
      "DELETE t",
      "INSERT INTO t { a: 1 }",
      "RELATE a:1->likes->b:2",
      "INFO FOR DB",
      "USE NS a DB b",
      "LET $x = 1",
      "RETURN 1",
      "KILL $id",
      "SLEEP 1s",
      "THROW 'x'",
      "LIVE SELECT * FROM t",
      "SHOW CHANGES FOR TABLE t SINCE 1",
      "ANALYZE INDEX i ON t",
      "BEGIN TRANSACTION",
      "COMMIT TRANSACTION",
      "CANCEL TRANSACTION",
      "OPTION IMPORT",
      "IF true { 1 }",
      "FOR $x IN [1] { 1 }",
  };
  for (const std::string& statement : statements) {
    const std::string text = statement + " BOGUS;";
    // The 2 is one for the space put before BOGUS and one because columns count from 1: "THROW
    // 'x'" has 9 characters, so BOGUS begins at column 11.
    const std::string at = "error: Parse error: Failed to parse query at line 1 column " +
                           std::to_string(statement.size() + 2);
    const std::string got = kinds(text);
    // The number has to end where the expected one does: a plain prefix test would take column 110
    // for column 11. It ends either at the space before a hint or at the end of the line when
    // there is no hint.
    EXPECT_TRUE(got.starts_with(at + " ") || got == at) << text << "\n  " << got;
  }
}

// One statement: its kind and what it leaves, or whether it failed and its error.
std::string statement(std::string_view text) {
  // parse_statement reads a single statement and hands back what follows it, so this helper can
  // show text left over that parse_query would report as an error.
  auto r = parse_statement(text);
  // The two words keep apart the errors that matter to a choice: a failure ends it, while a miss
  // lets another form try the same text.
  if (!r.has_value()) return (r.error().is_failure() ? "failure " : "miss ") + r.error().error.debug();
  return std::string(kKinds[r->value.index()]) + " rest \"" + std::string(r->rest) + "\"";
}

TEST(StatementAlternatives, LeadingKeyword) {
  // The rest shows which reading won. "breakfast" picks the BREAK row and leaves "fast", for the
  // row matches a prefix. "FORMAT" picks the FOR row, whose form misses, and the text is then read
  // again from its start as a value. In "remove thing" the keyword and space match but no kind of
  // REMOVE follows, so "remove" becomes the value and "thing" is left. The Kelvin sign folds to k
  // although its first byte is not ASCII, so it tests that the table of rows by first byte keeps
  // KILL for such a byte.
  const std::vector<Case> cases = {
      // Any case, and the Kelvin sign for K; white space around is read.
      {"bReAk", "Break rest \"\""},
      {"\u212AILL $a", "Kill rest \"\""},
      {"   \n  CANCEL  ", "Cancel rest \"\""},
      // A keyword is a prefix: the rest is left to the statement list.
      {"breakfast", "Break rest \"fast\""},
      {"COMMIT TRANSACTIONS", "Commit rest \"S\""},
      {"continue_", "Continue rest \"_\""},
      // SET with and without LET.
      {"$x = 1", "Set rest \"\""},
      {"let  $x=1", "Set rest \"\""},
      {"$x", "Value rest \"\""},
      // A form that misses lets the text be read as a value.
      {"FORMAT", "Value rest \"\""},
      {"IFfy", "Value rest \"\""},
      {"USER", "Value rest \"\""},
      {"select", "Value rest \"\""},
      {"sleep x", "Value rest \"x\""},
      {"remove thing", "Value rest \"thing\""},
      {"option x = maybe", "Option rest \"= maybe\""},
      // A failure of the form ends the statement; a miss of the value is the error.
      {"SELECT * FROM", "failure Plain { at: \"\" }"},
      {"$ x = 1", "failure Plain { at: \" x = 1\" }"},
      {"INFO FOR nothing",
       "failure Expectation { at: \"nothing\", expected: \"ROOT, NAMESPACE, DATABASE, SCOPE, TABLE or USER\" }"},
      {"LET$x = 1", "miss Plain { at: \"$x = 1\" }"},
  };
  for (const Case& c : cases) EXPECT_EQ(statement(c.text), c.expected) << c.text;
}

TEST(StatementAlternatives, BlockEntries) {
  // The numbers are positions in the sql::Entry variant, which differ from the order in which
  // block_entry tries its forms: RETURN is tried second yet has index 9. The plain value has index
  // 0 but is tried last, so that a statement's keyword is not first read as a name.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"LET $a = 1", 1},  {"RETURN 1", 9},   {"IF a THEN b END", 2}, {"SELECT * FROM t", 3},
      {"CREATE t", 4},     {"UPDATE t", 5},   {"DELETE t", 6},         {"THROW 'x'", 12},
      {"BREAK", 13},       {"CONTINUE", 14},  {"FOR $x IN [] {}", 15}, {"1 + 2", 0},
  };
  for (const auto& [text, index] : cases) {
    auto r = block_entry(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(r->value.index(), index) << text;
    // An empty rest proves that the form read the whole text. Without this check a form that
    // stopped early, as BREAK does on "breakfast", would still pass on its index.
    EXPECT_TRUE(r->rest.empty()) << text;
  }
}

TEST(StatementAlternatives, SubqueryStatements) {
  // These are positions in the sql::Subquery variant, not in sql::Entry: RETURN is 2 here and 9 in
  // a block, though SELECT to DELETE happen to have the same numbers in both.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"RETURN 1", 2}, {"SELECT * FROM t", 3}, {"CREATE t", 4}, {"UPDATE t", 5}, {"DELETE t", 6},
  };
  for (const auto& [text, index] : cases) {
    auto r = subquery_statement(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(r->value.index(), index) << text;
  }
  // Statements a subquery may not hold are refused with a hint, not read as a value: in
  // parentheses the hint points at the statement, not at the ")" a value would miss.
  EXPECT_EQ(kinds("RETURN (SLEEP 1s)"), "error: Parse error: Failed to parse query at line 1 column 9");
  // The rule is called directly here, since the query entry above shows only the final error.
  // SLEEP is in none of the forms subquery_statement tries, so the choice runs out with a
  // recoverable miss and the refusal itself is left to the caller. LET is refused alike, although
  // a block entry accepts it.
  auto refused = subquery_statement("SLEEP 1s");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_recoverable());
  EXPECT_FALSE(subquery_statement("LET $x = 1").has_value());
}

// The column of the first line of a parse error ("... at line 1 column N ..."), or 0.
std::size_t error_column(std::string_view text) {
  auto r = parse_query(text);
  // Columns count from 1, so 0 is free to mean that the text parsed. A message without a column
  // gives 0 as well.
  if (r.has_value()) return 0;
  const std::string m = r.error().to_string();
  // The first match is the right one, because the position stands in the first line, ahead of the
  // quoted query text.
  const std::size_t at = m.find("column ");
  if (at == std::string::npos) return 0;
  // "column " is 7 characters long, and stoul stops at the first character that is not a digit, so
  // the hint after the number does no harm.
  return static_cast<std::size_t>(std::stoul(m.substr(at + 7)));
}

// A clause keyword with letters after it is another word: the error points at that word's start,
// never inside it, as for LIMITX. Each upper-case word after a statement's first is lengthened in
// turn.
TEST(StatementAlternatives, AClauseKeywordMatchesAWholeWordOnly) {
  // Just the words listed here are lengthened. Others in the statements below, such as UNIQUE,
  // NOINDEX or FLEX, are passed over, so a new clause keyword has to be added here as well as to a
  // statement.
  static constexpr std::string_view kClauseWords[] = {
      "DROP",   "SCHEMAFULL", "SCHEMAFUL", "SCHEMALESS", "PERMISSIONS", "CHANGEFEED", "COMMENT", "FLEXIBLE",
      "TYPE",   "DEFAULT",    "VALUE",     "ASSERT",     "WHERE",       "SPLIT",      "GROUP",   "ORDER",
      "LIMIT",  "START",      "FETCH",     "TIMEOUT",    "PARALLEL",    "WHEN",       "THEN",    "SESSION",
      "SIGNUP", "SIGNIN",     "TOKENIZERS", "FILTERS",   "PASSWORD",    "ROLES",      "AS"};
  // Each text must parse as it stands, or the ASSERT in the loop ends the test. Those with no
  // listed word, such as "BEGIN TRANSACTION;", are checked for parsing alone.
  const char* statements[] = {
      "DEFINE TABLE t DROP SCHEMAFULL PERMISSIONS NONE CHANGEFEED 1h COMMENT 'x';",
      "DEFINE TABLE t SCHEMALESS;",
      "DEFINE TABLE t SCHEMAFUL;",
      "DEFINE TABLE t AS SELECT * FROM u;",
      "DEFINE FIELD f ON TABLE t FLEXIBLE TYPE int DEFAULT 1 VALUE 2 ASSERT true PERMISSIONS FULL COMMENT 'x';",
      "DEFINE FIELD f ON t FLEX TYPE int;",
      "DEFINE INDEX i ON TABLE t FIELDS a UNIQUE COMMENT 'x';",
      "DEFINE INDEX i ON t COLUMNS a SEARCH ANALYZER an BM25 HIGHLIGHTS;",
      "DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 DIST EUCLIDEAN TYPE F32 CAPACITY 40;",
      "DEFINE EVENT e ON TABLE t WHEN true THEN {} COMMENT 'x';",
      "DEFINE USER u ON ROOT PASSWORD 'x' ROLES OWNER COMMENT 'c';",
      "DEFINE SCOPE s SESSION 1h SIGNUP {} SIGNIN {} COMMENT 'x';",
      "DEFINE TOKEN k ON NAMESPACE TYPE HS512 VALUE 'key' COMMENT 'x';",
      "DEFINE ANALYZER a TOKENIZERS blank FILTERS lowercase COMMENT 'x';",
      "DEFINE FUNCTION fn::a() { RETURN 1 } COMMENT 'x' PERMISSIONS FULL;",
      "DEFINE PARAM $p VALUE 1 COMMENT 'x' PERMISSIONS NONE;",
      "DEFINE NAMESPACE n COMMENT 'x';",
      "DEFINE DATABASE d COMMENT 'x' CHANGEFEED 1h;",
      "SELECT a FROM t WHERE true GROUP BY a ORDER BY a LIMIT 3 START 1 FETCH a TIMEOUT 1s PARALLEL;",
      "SELECT * FROM t SPLIT a EXPLAIN FULL;",
      "SELECT * FROM ONLY t WITH NOINDEX WHERE true EXPLAIN FULL;",
      "UPDATE t SET a = 1 WHERE true RETURN NONE TIMEOUT 1s PARALLEL;",
      "UPDATE t MERGE {} RETURN AFTER;",
      "CREATE t CONTENT {} RETURN BEFORE;",
      "DELETE t WHERE true RETURN DIFF;",
      "RELATE a:1->e->b:1 SET a = 1 RETURN NONE TIMEOUT 1s;",
      "INSERT IGNORE INTO t {} ON DUPLICATE KEY UPDATE a = 1 RETURN NONE;",
      "LIVE SELECT DIFF FROM t WHERE true FETCH a;",
      "REMOVE TABLE t;",
      "REMOVE FIELD f ON TABLE t;",
      "SHOW CHANGES FOR TABLE t SINCE 1 LIMIT 1;",
      "BEGIN TRANSACTION;",
      "COMMIT TRANSACTION;",
  };
  for (const char* statement : statements) {
    const std::string text(statement);
    // The streamed error is evaluated only when the check fails. A column was found in that case,
    // so there is an error to read.
    ASSERT_EQ(error_column(text), 0u) << text << "\n" << parse_query(text).error().to_string();
    std::size_t first_end = text.find(' ');
    // The scan starts after the first word, so the statement's own keyword is never lengthened.
    // Each round moves at to the next capital letter and end past the run that starts there; a run
    // holds at least one letter, so setting at to end always moves forward.
    for (std::size_t at = first_end; at < text.size();) {
      while (at < text.size() && !(text[at] >= 'A' && text[at] <= 'Z')) ++at;
      // Digits may continue a run but not begin one, so BM25 and HS512 are each taken as one word
      // rather than cut at the first digit.
      std::size_t end = at;
      while (end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') || (text[end] >= '0' && text[end] <= '9'))) ++end;
      // A run counts as a word when a space or "(" stands before it, a space, ";" or the end of
      // the text follows, and it has at least two characters. Testing at > 0 first keeps text[at -
      // 1] inside the string. When no capital is left, at and end are both the text's size, and
      // the length test makes this false.
      const bool whole = at > 0 && (text[at - 1] == ' ' || text[at - 1] == '(') && end > at + 1 &&
                         (end == text.size() || text[end] == ' ' || text[end] == ';');
      if (whole && std::ranges::find(kClauseWords, text.substr(at, end - at)) != std::end(kClauseWords)) {
        // The suffix goes in directly after the word and the remainder stays as it was, so LIMIT 3
        // becomes LIMITED 3. One word is changed at a time, always from the original text, so an
        // error can be traced to that word.
        const std::string longer = text.substr(0, end) + "ED" + text.substr(end);
        const std::size_t column = error_column(longer);
        // No error at all is a word read as a name (a table, say); an error inside the word is not.
        EXPECT_FALSE(column > at + 1 && column <= end + 2) << longer << ": column " << column;
      }
      at = end;
    }
  }
  // The loop merely rules out columns inside a word; these three fix the exact one. SCHEMAFULLL
  // must be refused at its start although both SCHEMAFUL and SCHEMAFULL are prefixes of it.
  EXPECT_EQ(error_column("SELECT * FROM t LIMITX 3;"), 17u);
  EXPECT_EQ(error_column("DEFINE TABLE t SCHEMAFULLL;"), 16u);
  EXPECT_EQ(error_column("DEFINE TABLE t DROPPED;"), 16u);
}

// The words after ON, in PERMISSIONS, of an index's kind, of a token's algorithm and of every
// table of word choices match whole words too: each lengthened word is pointed at from its start
// (or from the clause it would have begun), or is taken as the name it then is; the right word
// parses.
TEST(StatementAlternatives, ClauseWordsAfterTheClauseKeywordMatchWholeWords) {
  // Hides the namespace's Case within this test: a query that parses, the same query with one word
  // changed, and the text at which the changed one must be pointed out.
  struct Case {
    const char* good;
    const char* bad;
    const char* at;  // where in `bad` the error points; nullptr: `bad` parses as a name
  };
  // The error does not always stand at the changed word. Where an optional clause misses as a
  // whole, it stands at the start of that clause: DIST COSINES is pointed at from DIST, "= TRUER"
  // from the equals sign and ",COSINES" from the comma. ON TABLEX and RETURN NONEX give no error,
  // because a name or a value may stand in that place.
  const Case cases[] = {
      {"DEFINE FIELD f ON TABLE t TYPE int;", "DEFINE FIELD f ONX TABLE t TYPE int;", "ONX"},
      {"DEFINE FIELD f ON TABLE t TYPE int;", "DEFINE FIELD f ON TABLEX TYPE int;", nullptr},
      {"DEFINE EVENT e ON t WHEN true THEN {};", "DEFINE EVENT e ONE t WHEN true THEN {};", "ONE"},
      {"REMOVE INDEX i ON TABLE t;", "REMOVE INDEX i ONTABLE t;", "ONTABLE"},
      {"DEFINE TABLE t PERMISSIONS NONE;", "DEFINE TABLE t PERMISSIONS NONEX;", "NONEX"},
      {"DEFINE TABLE t PERMISSIONS FULL;", "DEFINE TABLE t PERMISSIONS FULLY;", "FULLY"},
      {"DEFINE TABLE t PERMISSIONS FOR select FULL;", "DEFINE TABLE t PERMISSIONS FOR select FULLER;", "FULLER"},
      {"DEFINE TABLE t PERMISSIONS FOR select FULL;", "DEFINE TABLE t PERMISSIONS FOR selected FULL;", "selected"},
      {"DEFINE TABLE t PERMISSIONS FOR select FULL;", "DEFINE TABLE t PERMISSIONS FORM select FULL;", "FORM"},
      {"DEFINE TABLE t CHANGEFEED 1h;", "DEFINE TABLE t CHANGEFEEDS 1h;", "CHANGEFEEDS"},
      {"DEFINE FIELD f ON t PERMISSIONS NONE;", "DEFINE FIELD f ON t PERMISSIONS NONES;", "NONES"},
      {"DEFINE INDEX i ON t FIELDS a UNIQUE;", "DEFINE INDEX i ON t FIELDS a UNIQUELY;", "UNIQUELY"},
      {"DEFINE INDEX i ON t FIELDS a;", "DEFINE INDEX i ON t FIELDSET a;", "FIELDSET"},
      {"DEFINE INDEX i ON t FIELDS a SEARCH ANALYZER an BM25;", "DEFINE INDEX i ON t FIELDS a SEARCH ANALYZER an BM250;",
       "BM250"},
      {"DEFINE INDEX i ON t FIELDS a SEARCH ANALYZER an BM25(1.2,0.75);",
       "DEFINE INDEX i ON t FIELDS a SEARCH ANALYZER an BM25X(1.2,0.75);", "BM25X"},
      {"DEFINE INDEX i ON t FIELDS a SEARCH VS;", "DEFINE INDEX i ON t FIELDS a SEARCH VSX;", "VSX"},
      {"DEFINE INDEX i ON t FIELDS a SEARCH ANALYZER an BM25;", "DEFINE INDEX i ON t FIELDS a SEARCH ANALYZERS an BM25;",
       "ANALYZERS"},
      {"DEFINE INDEX i ON t FIELDS a SEARCH BM25 HIGHLIGHTS;", "DEFINE INDEX i ON t FIELDS a SEARCH BM25 HIGHLIGHTSX;",
       "HIGHLIGHTSX"},
      {"DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2;", "DEFINE INDEX i ON t FIELDS a MTREE DIMENSIONS 2;",
       "DIMENSIONS"},
      {"DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 DIST COSINE;",
       "DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 DIST COSINES;", "DIST"},
      {"DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 DIST MINKOWSKI 3;",
       "DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 DIST MINKOWSKIS 3;", "DIST"},
      {"DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 TYPE F32;",
       "DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 TYPE F320;", "TYPE"},
      {"DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 CAPACITY 4;",
       "DEFINE INDEX i ON t FIELDS a MTREE DIMENSION 2 CAPACITYX 4;", "CAPACITYX"},
      {"DEFINE TOKEN k ON NAMESPACE TYPE HS512 VALUE 'x';", "DEFINE TOKEN k ON NAMESPACE TYPE HS5120 VALUE 'x';",
       "HS5120"},
      {"DEFINE TOKEN k ON NAMESPACE TYPE EDDSA VALUE 'x';", "DEFINE TOKEN k ON NAMESPACE TYPE EDDSAX VALUE 'x';",
       "EDDSAX"},
      {"DEFINE TOKEN k ON NAMESPACE TYPE HS512 VALUE 'x';", "DEFINE TOKEN k ON NAMESPACES TYPE HS512 VALUE 'x';",
       "NAMESPACES"},
      {"DEFINE USER u ON ROOT PASSWORD 'x';", "DEFINE USER u ON ROOTS PASSWORD 'x';", "ROOTS"},
      {"DEFINE USER u ON ROOT PASSWORD 'x';", "DEFINE USER u ONROOT PASSWORD 'x';", "ONROOT"},
      {"DEFINE USER u ON DB PASSWORD 'x';", "DEFINE USER u ON DBS PASSWORD 'x';", "DBS"},
      {"REMOVE USER u ON NAMESPACE;", "REMOVE USER u ON NAMESPACEX;", "NAMESPACEX"},
      {"INFO FOR USER u ON ROOT;", "INFO FOR USER u ON ROOTS;", "ROOTS"},
      {"INFO FOR ROOT;", "INFO FOR ROOTS;", "ROOTS"},
      {"INFO FOR NS;", "INFO FOR NSX;", "NSX"},
      {"INFO FOR TABLE t;", "INFO FOR TABLES t;", "TABLES"},
      {"DEFINE ANALYZER a TOKENIZERS blank;", "DEFINE ANALYZER a TOKENIZERS blanks;", "blanks"},
      {"SELECT * FROM t ORDER BY a DESC;", "SELECT * FROM t ORDER BY a DESCENT;", "DESCENT"},
      {"OPTION IMPORT = TRUE;", "OPTION IMPORT = TRUER;", "= TRUER"},
      {"UPDATE t SET a = 1 RETURN NONE;", "UPDATE t SET a = 1 RETURN NONEX;", nullptr},
      {"SELECT * FROM t WHERE v <|2,COSINE|> [1, 2];", "SELECT * FROM t WHERE v <|2,COSINES|> [1, 2];", ",COSINES"},
  };
  for (const Case& c : cases) {
    const std::string good(c.good);
    const std::string bad(c.bad);
    // The unchanged query is checked first, so that an error in the changed one can be put down to
    // the altered word and not to the rest of the text.
    EXPECT_EQ(error_column(good), 0u) << good << "\n" << parse_query(good).error().to_string();
    if (c.at == nullptr) {
      EXPECT_EQ(error_column(bad), 0u) << bad << "\n" << parse_query(bad).error().to_string();
      continue;
    }
    // find takes the first occurrence, so at must not appear earlier in bad. It must also occur
    // there at all: npos + 1 wraps to 0, which is the value for a query that parsed. The message
    // asks has_value first, since this check can fail on a bad query that parsed and has no error
    // to print.
    EXPECT_EQ(error_column(bad), bad.find(c.at) + 1) << bad << "\n"
                                                     << (parse_query(bad).has_value() ? std::string("parsed")
                                                                                       : parse_query(bad).error().to_string());
  }
}

// Where a word of the grammar and a name may both stand, the word matches only as a whole word: a
// name that begins with it is the name. The filter names, snowball languages and type names match
// whole words too, and a lengthened one is pointed at from its start. Every form that parsed
// before still parses.
TEST(StatementAlternatives, WordsBesideNamesMatchWholeWords) {
  // A row has three uses. With at set, the query must fail there and shown is not looked at; with
  // shown set, it must parse and print as that text; with both null, it must just parse.
  struct Case {
    const char* text;
    // What the query reads as, for a parse; else where in `text` the error points.
    const char* shown;
    const char* at;
  };
  // A name that begins with a grammar word shows whether the match is whole: if DIFF matched as a
  // prefix, "LIVE SELECT difference" would lose its first four letters. shown is the printed form,
  // not the input, so "ORDER a" comes back as "ORDER BY a" and "LIMIT BY 5" as "LIMIT 5", while
  // "ORDER byline" keeps its name whole. Type names are tried at the top level, in a union, inside
  // option, set, array and geometry, in casts and in function arguments, because an error must be
  // pointed at from the inner name there too.
  const Case cases[] = {
      {"LIVE SELECT DIFF FROM t;", nullptr, nullptr},
      {"live select diff from t;", nullptr, nullptr},
      {"LIVE SELECT difference FROM t;", "LIVE SELECT difference FROM t", nullptr},
      {"LIVE SELECT diffs, a FROM t WHERE a > 1;", "LIVE SELECT diffs, a FROM t WHERE a > 1", nullptr},
      {"LIVE SELECT * FROM t;", "LIVE SELECT * FROM t", nullptr},
      {"UPDATE t SET a = 1 RETURN DIFF;", "UPDATE t SET a = 1 RETURN DIFF", nullptr},
      {"UPDATE t SET a = 1 RETURN difference;", "UPDATE t SET a = 1 RETURN difference", nullptr},
      {"SELECT difference, intake, lowercase_x, nullable FROM t;",
       "SELECT difference, intake, lowercase_x, nullable FROM t", nullptr},
      {"CREATE t SET intake = 1, difference = 2, lowercase_x = 3;", nullptr, nullptr},
      {"SELECT * FROM t ORDER BY a DESC;", "SELECT * FROM t ORDER BY a DESC", nullptr},
      {"SELECT * FROM t ORDER a;", "SELECT * FROM t ORDER BY a", nullptr},
      {"SELECT * FROM t ORDER byline;", "SELECT * FROM t ORDER BY byline", nullptr},
      {"SELECT * FROM t ORDER BY byline;", "SELECT * FROM t ORDER BY byline", nullptr},
      {"SELECT * FROM t LIMIT 5;", "SELECT * FROM t LIMIT 5", nullptr},
      {"SELECT * FROM t LIMIT BY 5;", "SELECT * FROM t LIMIT 5", nullptr},
      {"SELECT * FROM t LIMIT bytes;", "SELECT * FROM t LIMIT bytes", nullptr},
      {"DEFINE FIELD intake ON t TYPE int;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE any;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE option<int | string>;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE set<int, 10>;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE set;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE array <string>;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE array;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE record<person | place>;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE record(person, place);", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE record;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE geometry<point|multipoint>;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE geometry(polygon, multipolygon);", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE number|null|bool|bytes|datetime|decimal|duration|float|object|point|uuid;", nullptr,
       nullptr},
      {"DEFINE FUNCTION fn::f($a: int, $b: option<string>) { RETURN $a; };", nullptr, nullptr},
      {"RETURN <int> '5';", nullptr, nullptr},
      {"RETURN <set<int>>[1];", nullptr, nullptr},
      {"DEFINE ANALYZER a TOKENIZERS blank FILTERS lowercase, ascii, uppercase, edgengram(1,3), ngram(2,4), "
       "snowball(english);",
       nullptr, nullptr},
      {"DEFINE ANALYZER a FILTERS SNOWBALL(ENG), snowball(en), LOWERCASE;", nullptr, nullptr},
      {"DEFINE FIELD f ON t TYPE intx;", nullptr, "intx"},
      {"DEFINE FIELD f ON t TYPE integer;", nullptr, "integer"},
      {"DEFINE FIELD f ON t TYPE anything;", nullptr, "anything"},
      {"DEFINE FIELD f ON t TYPE optional<int>;", nullptr, "optional"},
      {"DEFINE FIELD f ON t TYPE option<intx>;", nullptr, "intx"},
      {"DEFINE FIELD f ON t TYPE sets;", nullptr, "sets"},
      {"DEFINE FIELD f ON t TYPE arrays<int>;", nullptr, "arrays"},
      {"DEFINE FIELD f ON t TYPE records;", nullptr, "records"},
      {"DEFINE FIELD f ON t TYPE int | stringy;", nullptr, "stringy"},
      {"DEFINE FIELD f ON t TYPE geometry<pointy>;", nullptr, "pointy"},
      {"RETURN <intx> '5';", nullptr, "intx"},
      {"DEFINE ANALYZER a FILTERS lowercasex;", nullptr, "lowercasex"},
      {"DEFINE ANALYZER a FILTERS ascii, uppercased;", nullptr, "uppercased"},
      {"DEFINE ANALYZER a FILTERS asciis;", nullptr, "asciis"},
      {"DEFINE ANALYZER a FILTERS ngrams(1,2);", nullptr, "ngrams"},
      {"DEFINE ANALYZER a FILTERS edgengramx(1,2);", nullptr, "edgengramx"},
      {"DEFINE ANALYZER a FILTERS snowballs(english);", nullptr, "snowballs"},
      {"DEFINE ANALYZER a FILTERS snowball(englishx);", nullptr, "englishx"},
      {"DEFINE ANALYZER a FILTERS snowball(eng2);", nullptr, "eng2"},
      {"SELECT * FROM t WITH INDEX i, j;", nullptr, nullptr},
      {"SELECT * FROM t WITH INDEXES i;", nullptr, "INDEXES"},
      {"RETURN <future> { 1 };", nullptr, nullptr},
      {"RETURN <futures> { 1 };", nullptr, "futures"},
      {"DEFINE FIELD f ON t TYPE set<intx>;", nullptr, "intx"},
      {"DEFINE FIELD f ON t TYPE array<intx, 3>;", nullptr, "intx"},
      {"DEFINE FIELD f ON t TYPE array<set<intx>>;", nullptr, "intx"},
      {"RETURN <set<intx>>[1];", nullptr, "intx"},
      {"DEFINE FUNCTION fn::f($a: intx) { RETURN $a; };", nullptr, "intx"},
      {"DEFINE FUNCTION fn::f($a: int, $b: option<stringy>) { RETURN $a; };", nullptr, "stringy"},
      {"DEFINE FUNCTION fn::f($a: int, $b: array<stringy>) { RETURN $a; };", nullptr, "stringy"},
  };
  for (const Case& c : cases) {
    const std::string text(c.text);
    auto parsed = parse_query(text);
    if (c.at != nullptr) {
      // As in the table before, at has to occur in the text, and its first occurrence is the one
      // meant.
      EXPECT_EQ(error_column(text), text.find(c.at) + 1)
          << text << "\n" << (parsed.has_value() ? std::string("parsed") : parsed.error().to_string());
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << text << "\n" << parsed.error().to_string();
    if (c.shown == nullptr) continue;
    // Just the first statement is printed and compared, so a query that split into two could
    // otherwise pass on its first half.
    ASSERT_EQ(parsed->value.statements.size(), 1u) << text;
    // Printing can fail on its own account, so its result is tested before it is read. The printed
    // statement carries no semicolon, which is why the shown texts end without one.
    auto shown = sql::to_text(parsed->value.statements[0]);
    ASSERT_TRUE(shown.has_value()) << text;
    EXPECT_EQ(*shown, c.shown) << text;
  }
}

}  // namespace engine_syn_stmt_statement_alternatives_test
}  // namespace tolvane::syn
