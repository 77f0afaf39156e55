// The DEFINE and REMOVE grammars: each kind as a table of text -> the fields it builds (or the
// error line), the permission rules by their displayed form, and the shared end check.
#include <argon2.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/fmt.h"
#include "engine/sql/value/kind.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/frame/grammar.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_define_define_statement_test {

// Feeds short definition texts to the DEFINE and REMOVE rules and compares what comes back with
// expected text written by hand. Table cases go through line, which calls a rule and turns a
// success into the summary of the built statement plus the unread rest, and an error into its
// finality plus its message. The summary functions visit the statement variants and print fields
// through the small text helpers. Results that differ on each parse, such as scope codes and
// password hashes, are instead checked field by field after a direct call to the kind's own rule.
struct Case {
  std::string text;
  // Usually the whole line built from the result, so spacing counts. In RequiredClauseExplanations
  // it holds the error's hint instead.
  std::string expected;
};

// Inherits from several lambdas and pulls each call operator into one overload set. Without the
// using-declaration the call would be ambiguous between the bases, and std::visit could not pick
// an arm by type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas in the braces; C++17 does not deduce them
// for an aggregate without this guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A value that cannot be displayed becomes a marker text, so the case fails with a readable
// difference and the empty result is never dereferenced.
template <class T>
std::string text_of(const T& v) {
  auto t = sql::to_text(v);
  return t.has_value() ? *t : "<display error>";
}
// An absent optional prints as "-", which keeps each label in the summary line even when its
// clause was not given.
template <class T>
std::string opt(const std::optional<T>& v) {
  return v ? text_of(*v) : "-";
}
// Renders the rules for the separate actions together; actions with the same rule are grouped, as
// in "FOR create, update, delete NONE".
std::string perms(const sql::Permissions& p) {
  std::string out;
  sql::StringSink sink(out);
  sql::Formatter f{sink, false};
  if (!sql::permissions_display(p, f).has_value()) return "<display error>";
  return out;
}
// The counterpart of perms for a single rule, which is what a param carries: it has no split by
// action and prints as plain "FULL" or "WHERE ...".
std::string perm(const sql::Permission& p) {
  std::string out;
  sql::StringSink sink(out);
  sql::Formatter f{sink, false};
  if (!sql::permission_display(p, f).has_value()) return "<display error>";
  return out;
}
// Only the expiry is shown, so "cf=1h" stands for a change feed that was set and "cf=-" for none.
std::string changefeed(const std::optional<sql::ChangeFeed>& c) { return c ? text_of(c->expiry) : "-"; }
// The separator goes before each value but the first, so three values print as "[1, 2, 3]" and an
// empty list as "[]".
std::string values(const sql::Values& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.values.size(); ++i) out += (i ? ", " : "") + text_of(v.values[i]);
  return out + "]";
}

// Visits through a cast to the base variant, so the arms see the concrete statement types. The
// generic last arm loses to an exact match and catches the kinds without an arm, such as
// functions, users and indexes, as "other". A new kind therefore compiles without an arm but shows
// none of its fields.
std::string summary(const sql::DefineStatement& d) {
  return std::visit(
      Overloaded{
          [](const sql::DefineNamespaceStatement& s) {
            // No expected line contains " id!", so a grammar that filled in the id would fail its
            // cases. The database and table arms use the same mark.
            return "ns " + s.name.value + " comment=" + opt(s.comment) + (s.id ? " id!" : "");
          },
          [](const sql::DefineDatabaseStatement& s) {
            return "db " + s.name.value + " comment=" + opt(s.comment) + " cf=" + changefeed(s.changefeed) +
                   (s.id ? " id!" : "");
          },
          [](const sql::DefineTableStatement& s) {
            // Flags print only when set. A view prints as the bare word "view", so the table cases
            // check that a query was read, not what it contains.
            return "table " + s.name.value + (s.drop ? " drop" : "") + (s.full ? " full" : "") +
                   (s.view ? " view" : "") + " " + perms(s.permissions) + " cf=" + changefeed(s.changefeed) +
                   " comment=" + opt(s.comment) + (s.id ? " id!" : "");
          },
          [](const sql::DefineFieldStatement& s) {
            return "field " + text_of(s.name) + " on " + s.what.value + (s.flex ? " flex" : "") +
                   " type=" + opt(s.kind) + " value=" + opt(s.value) + " assert=" + opt(s.assert_) +
                   " default=" + opt(s.default_) + " " + perms(s.permissions) + " comment=" + opt(s.comment);
          },
          [](const sql::DefineEventStatement& s) {
            return "event " + s.name.value + " on " + s.what.value + " when=" + text_of(s.when) +
                   " then=" + values(s.then) + " comment=" + opt(s.comment);
          },
          [](const sql::DefineParamStatement& s) {
            return "param " + s.name.value + " value=" + text_of(s.value) + " " + perm(s.permissions) +
                   " comment=" + opt(s.comment);
          },
          [](const sql::DefineTokenStatement& s) {
            // The key is shown by its length only.
            return "token " + s.name.value + " on " + text_of(s.base) + " kind=" +
                   std::to_string(static_cast<int>(s.kind)) + " code#" + std::to_string(s.code.size()) +
                   " comment=" + opt(s.comment);
          },
          [](const sql::DefineScopeStatement& s) {
            return "scope " + s.name.value + " session=" + opt(s.session) + " signup=" + opt(s.signup) +
                   " signin=" + opt(s.signin) + " comment=" + opt(s.comment);
          },
          [](const sql::DefineAnalyzerStatement& s) {
            // "-" means the clause was absent. It is cleared once a list exists, so a list that is
            // present but empty would print as nothing and stay distinct from an absent one.
            std::string t = "-", f = "-";
            if (s.tokenizers) {
              t.clear();
              // Tokenizers print as their enum numbers with no separator, so "0123" is four
              // tokenizers in the order written. Reordering the enum changes the expected lines.
              for (auto k : *s.tokenizers) t += std::to_string(static_cast<int>(k));
            }
            if (s.filters) {
              f.clear();
              for (const auto& x : *s.filters) {
                // Filters print as their position in the variant. Only the two ngram filters add
                // their bounds: edgengram(1, 3) becomes "1(1,3)" and ngram( 2 ,65535 ) becomes
                // "3(2,65535)". The language of a stemming filter is not shown.
                f += std::to_string(x.index());
                if (const auto* e = std::get_if<sql::Filter::EdgeNgram>(&x)) {
                  f += "(" + std::to_string(e->min) + "," + std::to_string(e->max) + ")";
                }
                if (const auto* n = std::get_if<sql::Filter::Ngram>(&x)) {
                  f += "(" + std::to_string(n->min) + "," + std::to_string(n->max) + ")";
                }
              }
            }
            return "analyzer " + s.name.value + " tokenizers=" + t + " filters=" + f + " comment=" + opt(s.comment);
          },
          [](const auto&) { return std::string("other"); },
      },
      static_cast<const sql::DefineStatementVariant&>(d));
}

// Unlike the DEFINE version this has no generic arm, so adding an alternative to the variant stops
// the build until it gets an arm here.
std::string summary(const sql::RemoveStatement& r) {
  return std::visit(
      Overloaded{
          [](const sql::RemoveNamespaceStatement& s) { return "ns " + s.name.value; },
          [](const sql::RemoveDatabaseStatement& s) { return "db " + s.name.value; },
          [](const sql::RemoveFunctionStatement& s) { return "function " + s.name.value; },
          [](const sql::RemoveAnalyzerStatement& s) { return "analyzer " + s.name.value; },
          [](const sql::RemoveTokenStatement& s) { return "token " + s.name.value + " on " + text_of(s.base); },
          [](const sql::RemoveScopeStatement& s) { return "scope " + s.name.value; },
          [](const sql::RemoveParamStatement& s) { return "param " + s.name.value; },
          [](const sql::RemoveTableStatement& s) { return "table " + s.name.value; },
          [](const sql::RemoveEventStatement& s) { return "event " + s.name.value + " on " + s.what.value; },
          [](const sql::RemoveFieldStatement& s) { return "field " + text_of(s.name) + " on " + s.what.value; },
          [](const sql::RemoveIndexStatement& s) { return "index " + s.name.value + " on " + s.what.value; },
          [](const sql::RemoveUserStatement& s) { return "user " + s.name.value + " on " + text_of(s.base); },
          [](const sql::RemoveModelStatement&) { return std::string("model"); },
      },
      static_cast<const sql::RemoveStatementVariant&>(r));
}

// Works for both grammars because the overload of summary is chosen by the type of the value the
// rule returns.
template <class F>
std::string line(F&& rule, std::string_view text) {
  auto r = rule(text);
  // "fail" marks a final error, which ends an enclosing choice; "rec" marks one after which the
  // choice may try its next rule. A change from one to the other thus breaks a case even if the
  // message stays the same.
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  // The rest follows "| " unchanged. A definition that stops before " END" therefore shows two
  // spaces after the bar, which proves that the space was not consumed.
  return summary(r->value) + " | " + std::string(r->rest);
}

// Goes through define_statement rather than the single rule, so the order of the kinds and the
// passing on of errors are tested too. The input is printed with a mismatch because the expected
// line alone does not identify it.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(line(define_statement, c.text), c.expected) << c.text;
}

// Both spellings of the keyword match in either case, and a repeated COMMENT replaces the earlier
// one. Columns count from 1: in "NS app COMMENT 5" the clause word starts at column 8 and the bad
// operand at 16, so the error is placed at the operand once the clause has begun.
TEST(DefineStatement, Namespace) {
  run({
      {"NAMESPACE app", "ns app comment=- | "},
      {"ns app", "ns app comment=- | "},
      {"namespace app;", "ns app comment=- | ;"},
      {"NS app COMMENT 'one' COMMENT 'two'", "ns app comment='two' | "},
      // What no clause takes is named where it stands.
      {"NS app CHANGEFEED 1d", "fail Failed to parse query at line 1 column 8 expected COMMENT"},
      {"NS app COMMENT 5", "fail Failed to parse query at line 1 column 16 expected a strand"},
      {"NS ;", "fail Failed to parse query at line 1 column 4 expected an identifier"},
  });
}

// COMMENT without an operand and a word that is no clause here end the same way: no clause takes
// them, and the end check reports the word at column 8 as a final error.
TEST(DefineStatement, NamespaceEndCheckNamesComment) {
  for (const char* text : {"NS app COMMENT", "NS app CHANGEFEED 1d"}) {
    auto r = define_namespace(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_TRUE(r.error().is_failure()) << text;
    EXPECT_EQ(test::error_message(r.error().error, text), "Failed to parse query at line 1 column 8 expected COMMENT");
  }
}

// "DBX app" matches no kind, so the choice runs to its end and returns the last kind's miss at
// column 1, still recoverable. "CHANGEFEED soon" is final instead, because the clause had begun
// when its duration failed to parse; that message carries no position.
TEST(DefineStatement, Database) {
  run({
      {"DATABASE app", "db app comment=- cf=- | "},
      {"db app", "db app comment=- cf=- | "},
      {"db app END", "db app comment=- cf=- |  END"},
      {"DATABASE app CHANGEFEED 1h COMMENT 'a' COMMENT 'b'", "db app comment='b' cf=1h | "},
      {"DATABASE app COMMENT 42", "fail Failed to parse query at line 1 column 22 expected a strand"},
      {"DATABASE app CHANGEFEED soon", "fail Failed to parse '' as an integer: cannot parse integer from empty string."},
      {"DATABASE ;", "fail Failed to parse query at line 1 column 10 expected an identifier"},
      {"DBX app", "rec Failed to parse query at line 1 column 1"},
  });
}

// Tables start with no permissions, so "FOR select FULL" leaves the other three actions at NONE.
// SCHEMALESS after SCHEMAFULL clears the flag again. A comma ends the definition and stays in the
// rest.
TEST(DefineStatement, Table) {
  // The view errors differ by how far the query got. "AS foo" and an unclosed parenthesis are
  // reported at column 17, where the query should start, while "SELECT * person" keeps the query's
  // own error at column 26.
  run({
      {"TABLE person", "table person PERMISSIONS NONE cf=- comment=- | "},
      {"table person schemafull", "table person full PERMISSIONS NONE cf=- comment=- | "},
      {"TABLE person SCHEMAFUL;", "table person full PERMISSIONS NONE cf=- comment=- | ;"},
      {"TABLE person SCHEMAFULL SCHEMALESS", "table person PERMISSIONS NONE cf=- comment=- | "},
      {"TABLE person DROP DROP COMMENT 'a' COMMENT 'b'", "table person drop PERMISSIONS NONE cf=- comment='b' | "},
      {"TABLE person PERMISSIONS FOR select FULL",
       "table person PERMISSIONS FOR select FULL, FOR create, update, delete NONE cf=- comment=- | "},
      {"TABLE person CHANGEFEED 1h DROP, x", "table person drop PERMISSIONS NONE cf=1h comment=- | , x"},
      {"TABLE person AS foo",
       "fail Failed to parse query at line 1 column 17 expected SELECT or `(`"},
      {"TABLE adults AS SELECT * FROM person WHERE age > 17",
       "table adults view PERMISSIONS NONE cf=- comment=- | "},
      {"TABLE adults AS (SELECT * FROM person) DROP", "table adults drop view PERMISSIONS NONE cf=- comment=- | "},
      {"TABLE adults AS (SELECT * FROM person", "fail Failed to parse query at line 1 column 17 expected SELECT or `(`"},
      {"TABLE adults AS SELECT * person", "fail Failed to parse query at line 1 column 26 expected FROM"},
      {"TABLE ;", "fail Failed to parse query at line 1 column 7 expected an identifier"},
  });
  // The end-check miss is a failure at the word and names the clauses.
  for (const char* text : {"TABLE person ASSERT", "TABLE person DROPPED", "TABLE person COMMENT"}) {
    auto r = define_table(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_TRUE(r.error().is_failure()) << text;
    // Searches for a part of the message, so the column is not checked here. DROPPED is in the
    // list because DROP must match as a whole word and not as a prefix.
    EXPECT_NE(test::error_message(r.error().error, text)
                  .find("expected DROP, SCHEMALESS, SCHEMAFUL(L), VIEW, CHANGEFEED, PERMISSIONS, or COMMENT"),
              std::string::npos)
        << text;
  }
}

// A field starts with full permissions, the reverse of a table, so "FOR select NONE" leaves
// create, update and delete at FULL. Clauses may come in any order, and a second VALUE replaces
// the first. TYPE without an operand is not taken as a clause and is reported by the end check at
// its own start, column 23.
TEST(DefineStatement, Field) {
  run({
      {"FIELD email ON person", "field email on person type=- value=- assert=- default=- PERMISSIONS FULL comment=- | "},
      {"FIELD email ON TABLE person TYPE string;",
       "field email on person type=string value=- assert=- default=- PERMISSIONS FULL comment=- | ;"},
      {"FIELD a.b ON person FLEXI TYPE object",
       "field a.b on person flex type=object value=- assert=- default=- PERMISSIONS FULL comment=- | "},
      {"FIELD n ON person DEFAULT 0 TYPE int ASSERT $value > 0 VALUE 1 VALUE 2",
       "field n on person type=int value=2 assert=$value > 0 default=0 PERMISSIONS FULL comment=- | "},
      {"FIELD n ON person PERMISSIONS FOR select NONE",
       "field n on person type=- value=- assert=- default=- PERMISSIONS FOR select NONE, FOR create, update, delete "
       "FULL comment=- | "},
      {"FIELD email person", "fail Failed to parse query at line 1 column 13 expected ON"},
      // TABLE is a whole word: "tables" is the table's name.
      {"FIELD email ON tables",
       "field email on tables type=- value=- assert=- default=- PERMISSIONS FULL comment=- | "},
      {"FIELD email ON person TYPE",
       "fail Failed to parse query at line 1 column 23 expected one of FLEX(IBLE), TYPE, VALUE, ASSERT, DEFAULT, or "
       "COMMENT"},
      // A clause keyword matches a whole word: the error points at the word's start.
      {"FIELD email ON person FLEXIB",
       "fail Failed to parse query at line 1 column 23 expected one of FLEX(IBLE), TYPE, VALUE, ASSERT, DEFAULT, or "
       "COMMENT"},
  });
}

// WHEN defaults to true when it is not given. One THEN may list several values, but a second THEN
// replaces the list instead of extending it, so "THEN 1 THEN 2" leaves [2].
TEST(DefineStatement, Event) {
  // The missing THEN is reported ahead of the failed end check: a bare "THEN" at the end yields
  // "expected a THEN clause" at column 22, right after the table name, and not the list of clauses
  // at column 23.
  run({
      {"EVENT audit ON person THEN 1", "event audit on person when=true then=[1] comment=- | "},
      {"EVENT audit ON TABLE person THEN 1, 2 , 3 WHEN false WHEN true COMMENT 'x';",
       "event audit on person when=true then=[1, 2, 3] comment='x' | ;"},
      {"EVENT audit ON person THEN 1 THEN 2", "event audit on person when=true then=[2] comment=- | "},
      {"EVENT audit ON person WHEN true",
       "fail Failed to parse query at line 1 column 32 expected a THEN clause"},
      {"EVENT audit ON person THEN",
       "fail Failed to parse query at line 1 column 22 expected a THEN clause"},
      {"EVENT audit ON person THEN 1 COMMENT 5", "fail Failed to parse query at line 1 column 38 expected a strand"},
      {"EVENT audit ON tables THEN 1", "event audit on tables when=true then=[1] comment=- | "},
      // What follows the clauses is named where it stands.
      {"EVENT audit ON person THEN (CREATE x) BOGUS;",
       "fail Failed to parse query at line 1 column 39 expected WHEN, THEN, or COMMENT"},
      {"EVENT audit ON person THEN 1 junk", "fail Failed to parse query at line 1 column 30 expected WHEN, THEN, or COMMENT"},
  });
}

// The required-clause failures carry their explanation beside the expectation.
TEST(DefineStatement, RequiredClauseExplanations) {
  // The one-line message shows only the expectation, so the longer explanation has to be read from
  // the error value itself. "VALUE NONE" appears here because it counts as no value at all.
  const std::vector<Case> cases = {
      {"EVENT audit ON person WHEN true", "An event requires a THEN clause to be defined."},
      {"PARAM $x VALUE NONE", "A param requires a VALUE clause to be defined."},
  };
  for (const Case& c : cases) {
    auto r = define_statement(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    // The error must hold exactly this alternative; otherwise get_if yields null, and the
    // assertion below stops the test before the pointer is used.
    const auto* e = r.error().error.get_if<ParseError::ExpectationHint>();
    ASSERT_NE(e, nullptr) << c.text;
    EXPECT_EQ(e->hint, c.expected) << c.text;
  }
}

// The name is stored without its "$", and the identifier must follow the sign directly: "$
// endpoint" fails at column 8, on the space. NULL is accepted as a value while NONE counts as a
// missing clause.
TEST(DefineStatement, Param) {
  // A param has one permission rule, so the "FOR select FULL" form that tables accept is rejected
  // at column 30. The default is FULL, and a later PERMISSIONS replaces an earlier one.
  run({
      {"PARAM $endpoint VALUE 'local'", "param endpoint value='local' FULL comment=- | "},
      {"param $x value 1 PERMISSIONS NONE PERMISSIONS FULL;", "param x value=1 FULL comment=- | ;"},
      {"PARAM $x PERMISSIONS WHERE $auth.admin = true VALUE NULL",
       "param x value=NULL WHERE $auth.admin = true comment=- | "},
      {"PARAM endpoint VALUE 1", "fail Failed to parse query at line 1 column 7"},
      {"PARAM $ endpoint VALUE 1", "fail Failed to parse query at line 1 column 8 expected an identifier"},
      {"PARAM $x", "fail Failed to parse query at line 1 column 9 expected a VALUE clause"},
      {"PARAM $x VALUE NONE",
       "fail Failed to parse query at line 1 column 20 expected a VALUE clause"},
      {"PARAM $x VALUE 1 PERMISSIONS FOR select FULL",
       "fail Failed to parse query at line 1 column 30 expected a permission"},
      {"PARAM $x VALUE 1 PERMISSIONS SOMETIMES", "fail Failed to parse query at line 1 column 30 expected a permission"},
      // No clause and no statement end: the failed end check, where it failed.
      {"PARAM $q4 VALUE 4 : ;", "fail Failed to parse query at line 1 column 19 expected VALUE, PERMISSIONS, or COMMENT"},
      {"PARAM $q4 VALUE 4 ;", "param q4 value=4 FULL comment=- |  ;"},
  });
}

// The kind is the algorithm's enum number, so these lines also pin the enum's order; 6 is what a
// token without TYPE gets. Keywords match in either case but algorithm names do not: "type EDDSA"
// passes and "TYPE hs512" fails at column 20.
TEST(DefineStatement, Token) {
  // The length is enough to see which VALUE won: 'a' followed by 'bc' gives code#2. An empty key
  // is treated like a missing one and is reported at column 23, after the two quotes.
  run({
      {"TOKEN t ON NS VALUE 'key'", "token t on NAMESPACE kind=6 code#3 comment=- | "},
      {"token t on scope s type EDDSA value 'a' VALUE 'bc' COMMENT 'x';",
       "token t on SCOPE s kind=0 code#2 comment='x' | ;"},
      {"TOKEN t ON DB TYPE RS512 VALUE 'k'", "token t on DATABASE kind=12 code#1 comment=- | "},
      {"TOKEN t ON DB TYPE hs512 VALUE 'k'", "fail Failed to parse query at line 1 column 20"},
      {"TOKEN t ON DB", "fail Failed to parse query at line 1 column 14 expected a VALUE clause"},
      {"TOKEN t ON DB VALUE ''", "fail Failed to parse query at line 1 column 23 expected a VALUE clause"},
      {"TOKEN t ON DB VALUE 5", "fail Failed to parse query at line 1 column 21 expected a strand"},
      {"TOKEN t NS VALUE 'k'", "fail Failed to parse query at line 1 column 9 expected ON"},
      // Neither a base keyword nor SCOPE and a space: the SCOPE attempt's miss, made final.
      {"TOKEN t ON SC s VALUE 'k'", "fail Failed to parse query at line 1 column 12"},
      {"TOKEN t ON DB VALUE 'k' SESSION 1h",
       "fail Failed to parse query at line 1 column 25 expected TYPE, VALUE, or COMMENT"},
  });
}

// Clauses may come in any order, and of two SIGNUP clauses the later one stays. The generated code
// is left out of the summary because it differs on each parse and could not be matched by a fixed
// line.
TEST(DefineStatement, Scope) {
  run({
      {"SCOPE s", "scope s session=- signup=- signin=- comment=- | "},
      {"scope s session 1h SIGNIN 1 SIGNUP 2 SIGNUP 3 COMMENT 'x';",
       "scope s session=1h signup=3 signin=1 comment='x' | ;"},
      {"SCOPE s SESSION soon", "fail Failed to parse '' as an integer: cannot parse integer from empty string."},
      {"SCOPE s COMMENT 5", "fail Failed to parse query at line 1 column 17 expected a strand"},
      {"SCOPE ;", "fail Failed to parse query at line 1 column 7 expected an identifier"},
  });
  // PERMISSIONS is not a clause of a scope, so the end check rejects it at column 9 with a final
  // error that lists the clauses a scope does take.
  auto r = define_scope("SCOPE s PERMISSIONS NONE");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  EXPECT_EQ(test::error_message(r.error().error, "SCOPE s PERMISSIONS NONE"),
            "Failed to parse query at line 1 column 9 expected SESSION, SIGNUP, SIGNIN, or COMMENT");
}

// Every accepted scope gets its own code of 128 letters and digits.
TEST(DefineStatement, ScopeCodeIsFreshPerParse) {
  // Both calls get the same text, so a difference between the codes can only come from their
  // generation.
  auto a = define_scope("SCOPE s");
  auto b = define_scope("SCOPE s");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->value.code.size(), 128u);
  // Searches for the first character outside the 62 allowed ones; npos means there is none.
  EXPECT_EQ(a->value.code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  EXPECT_NE(a->value.code, b->value.code);
}

// A repeated TOKENIZERS replaces the whole list, so blank and then punct leaves only 3. The bounds
// of an ngram go up to 65535, and 70000 is reported at the number itself, column 28. The
// parenthesis must follow the filter's name directly: "ngram (1,2)" fails at column 25, on the
// space.
TEST(DefineStatement, Analyzer) {
  run({
      {"ANALYZER a", "analyzer a tokenizers=- filters=- comment=- | "},
      {"analyzer a TOKENIZERS blank, Camel ,CLASS,punct FILTERS ascii, edgengram(1, 3), LOWERCASE, ngram( 2 ,65535 ), "
       "uppercase COMMENT 'x';",
       "analyzer a tokenizers=0123 filters=01(1,3)23(2,65535)5 comment='x' | ;"},
      {"ANALYZER a TOKENIZERS blank TOKENIZERS punct", "analyzer a tokenizers=3 filters=- comment=- | "},
      {"ANALYZER a TOKENIZERS foo", "fail Failed to parse query at line 1 column 23"},
      {"ANALYZER a FILTERS ngram(1,70000)", "fail Failed to parse query at line 1 column 28"},
      {"ANALYZER a FILTERS ngram (1,2)", "fail Failed to parse query at line 1 column 25"},
      {"ANALYZER ;", "fail Failed to parse query at line 1 column 10 expected an identifier"},
  });
  // The stemming filter names its language.
  run({
      {"ANALYZER a FILTERS snowball(english), SNOWBALL(de)", "analyzer a tokenizers=- filters=44 comment=- | "},
      {"ANALYZER a FILTERS snowball(klingon)", "fail Failed to parse query at line 1 column 29"},
      {"ANALYZER a FUNCTION fn::x", "fail Failed to parse query at line 1 column 12 expected one of FUNCTION, FILTERS, "
                                    "TOKENIZERS, or COMMENT"},
  });
}

// Calls the rule directly because the hash and the code change with each parse and summary has no
// arm for users.
TEST(DefineStatement, User) {
  auto r = define_user("USER u ON ROOT PASSWORD 'secret' ROLES EDITOR, owner COMMENT 'x';");
  ASSERT_TRUE(r.has_value());
  // The semicolon stays unread; the definition ends before it.
  EXPECT_EQ(r->rest, ";");
  EXPECT_EQ(r->value.name.value, "u");
  ASSERT_EQ(r->value.roles.size(), 2u);
  EXPECT_EQ(r->value.roles[0].value, "EDITOR");  // kept as written
  EXPECT_EQ(r->value.code.size(), 128u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // prefix fixes the variant, the version and the cost: 19456 KiB of memory, two passes, one lane.
  // The salt and the digest after it vary.
  EXPECT_EQ(r->value.hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << r->value.hash;
  // Verification reads the salt and cost from the encoded string and hashes the password again, so
  // no fixed hash is needed. The last argument is the password's length in bytes, 6 for "secret"
  // and 5 for "other".
  EXPECT_EQ(argon2id_verify(r->value.hash.c_str(), "secret", 6), ARGON2_OK);
  EXPECT_NE(argon2id_verify(r->value.hash.c_str(), "other", 5), ARGON2_OK);
  // A fresh salt per parse.
  auto again = define_user("USER u ON ROOT PASSWORD 'secret'");
  ASSERT_TRUE(again.has_value());
  // The password is the same, so only a different salt can make the hashes differ.
  EXPECT_NE(again->value.hash, r->value.hash);
  EXPECT_EQ(argon2id_verify(again->value.hash.c_str(), "secret", 6), ARGON2_OK);

  auto plain_user = define_user("USER u ON db PASSHASH 'h'");
  ASSERT_TRUE(plain_user.has_value());
  // PASSHASH stores its text as given: it is neither hashed again nor required to look like an
  // argon2 string.
  EXPECT_EQ(plain_user->value.hash, "h");
  ASSERT_EQ(plain_user->value.roles.size(), 1u);
  // Without a ROLES clause the user gets this single role.
  EXPECT_EQ(plain_user->value.roles[0].value, "Viewer");

  // In order: an unknown role, a level that users cannot have, a missing ON, a clause that belongs
  // to scopes, and a password that is not a string. Each comes after the USER keyword and its
  // space, so each has to be final.
  for (const char* bad : {"USER u ON ROOT ROLES admin", "USER u ON SCOPE s", "USER u ROOT", "USER u ON ROOT SESSION 1h",
                          "USER u ON ROOT PASSWORD 5"}) {
    auto b = define_user(bad);
    ASSERT_FALSE(b.has_value()) << bad;
    EXPECT_TRUE(b.error().is_failure()) << bad;
  }
}

// Checks that a text is accepted and fully consumed, not which variant was built.
TEST(DefineStatement, EveryKindReachesItsRule) {
  // Each kind is read by its own rule (their tables are in their own tests); DEFINE MODEL is not
  // accepted, and a word that names no kind is a recoverable miss.
  for (const char* text : {"FUNCTION fn::x() {}", "INDEX i ON t FIELDS a", "ANALYZER a", "USER u ON ROOT"}) {
    auto r = define_statement(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(r->rest, "") << text;
  }
  for (const char* text : {"MODEL ml::m<1.0.0>", "FOO x"}) {
    auto r = define_statement(text);
    ASSERT_FALSE(r.has_value()) << text;
    // A final error here would keep an enclosing choice from trying its other rules.
    EXPECT_TRUE(r.error().is_recoverable()) << text;
  }
}

// Here the first rule for an action wins: "FOR select FULL, FOR select NONE" keeps FULL, unlike
// repeated clauses, where the last wins. The comma between two FOR groups is optional, and an
// action without a rule takes the fallback passed in.
TEST(PermissionsClause, RulesAndDefaults) {
  auto table = [](std::string_view text) {
    auto r = permissions_clause(text, sql::Permission::None{});
    // The bare word PERMISSIONS is recoverable because its space is missing; once that space is
    // read, a bad rule is final.
    if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
    return perms(r->value) + " | " + std::string(r->rest);
  };
  const std::vector<Case> cases = {
      {"PERMISSIONS NONE", "PERMISSIONS NONE | "},
      {"permissions full", "PERMISSIONS FULL | "},
      {"PERMISSIONS NONEX", "fail Failed to parse query at line 1 column 13"},  // another word
      {"PERMISSIONS FOR select WHERE published = true",
       "PERMISSIONS FOR select WHERE published = true, FOR create, update, delete NONE | "},
      {"PERMISSIONS FOR select, create FULL FOR update NONE",
       "PERMISSIONS FOR select, create FULL, FOR update, delete NONE | "},
      {"PERMISSIONS FOR select FULL, FOR select NONE", "PERMISSIONS FOR select FULL, FOR create, update, delete NONE | "},
      {"PERMISSIONS FOR select ,create FULL", "PERMISSIONS FOR select, create FULL, FOR update, delete NONE | "},
      {"PERMISSIONS FOR select FULL COMMENT 'x'",
       "PERMISSIONS FOR select FULL, FOR create, update, delete NONE |  COMMENT 'x'"},
      {"PERMISSIONS FORselect FULL", "fail Failed to parse query at line 1 column 13"},
      {"PERMISSIONS FOR select", "fail Failed to parse query at line 1 column 23"},
      {"PERMISSIONS FOR select MAYBE", "fail Failed to parse query at line 1 column 24"},
      {"PERMISSIONS SOMETIMES", "fail Failed to parse query at line 1 column 13"},
      {"PERMISSIONS", "rec Failed to parse query at line 1 column 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(table(c.text), c.expected) << c.text;
}

// The rules start after REMOVE and its space, so "Remove Analyzer a" misses at column 1. KV is
// another spelling of ROOT. An empty pair of parentheses after a function name is consumed, but
// "(x)" stays in the rest together with its space.
TEST(RemoveStatement, EveryKind) {
  const std::vector<Case> cases = {
      {"NAMESPACE app", "ns app | "},
      {"ns app;", "ns app | ;"},
      {"DB app", "db app | "},
      {"DATABASE app", "db app | "},
      {"FUNCTION fn::a::b", "function a::b | "},
      {"FUNCTION fn::a ( )", "function a | "},
      {"FUNCTION fn::a (x)", "function a |  (x)"},
      {"TOKEN t ON SCOPE s", "token t on SCOPE s | "},
      {"TOKEN t ON NS", "token t on NAMESPACE | "},
      {"SCOPE s", "scope s | "},
      {"PARAM $p", "param p | "},
      {"TABLE person", "table person | "},
      {"EVENT e ON person", "event e on person | "},
      {"EVENT e ON TABLE person", "event e on person | "},
      {"EVENT e ON tablets", "event e on tablets | "},
      {"FIELD a.b ON person", "field a.b on person | "},
      {"INDEX i ON TABLE person", "index i on person | "},
      {"ANALYZER a", "analyzer a | "},
      {"Remove Analyzer a", "rec Failed to parse query at line 1 column 1"},
      {"analyzer a", "analyzer a | "},
      {"USER u ON ROOT", "user u on ROOT | "},
      {"USER u ON KV", "user u on ROOT | "},
      {"USER u ON db", "user u on DATABASE | "},
      // errors
      {"PARAM p", "fail Failed to parse query at line 1 column 7"},
      {"PARAM $ p", "fail Failed to parse query at line 1 column 8 expected an identifier"},
      {"EVENT e person", "fail Failed to parse query at line 1 column 9 expected ON"},
      {"TABLE ;", "fail Failed to parse query at line 1 column 7 expected an identifier"},
      {"TOKEN t ON SC s", "fail Failed to parse query at line 1 column 12"},
      {"USER u ON SCOPE s",
       "fail Failed to parse query at line 1 column 11 expected a base, one of NAMESPACE, DATABASE, ROOT or KV"},
      {"MODEL m", "rec Failed to parse query at line 1 column 1"},
  };
  // Loops on its own because run is bound to define_statement.
  for (const Case& c : cases) EXPECT_EQ(line(remove_statement, c.text), c.expected) << c.text;
  // A missing space is recoverable: the enclosing choice may go on.
  for (const char* text : {"EVENT e ON TABLE", "EVENT e"}) {
    auto r = remove_statement(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_TRUE(r.error().is_recoverable()) << text;
  }
}

}  // namespace engine_syn_define_define_statement_test
}  // namespace tolvane::syn
