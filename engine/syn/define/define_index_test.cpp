// DEFINE INDEX with its kind clause (UNIQUE, SEARCH, MTREE and their options), ANALYZE, DEFINE
// FUNCTION and the SNOWBALL filter: each a table of text -> the fields built (or the error line).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/distance.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/filter.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/analyze.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/fmt.h"
#include "engine/sql/value/kind.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/index_kind.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/stmt/statement_list.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_define_define_index_test {

// Checks the readers for index kinds, index, function and analyzer definitions and ANALYZE by
// running tables of text and comparing one line of output per row. A success line holds a summary
// of the node, a bar and the unread rest, so a row shows both what was built and where reading
// stopped. An error line starts with "fail" when the miss is final or "rec" when another rule may
// still be tried, then gives the message with its column. What such a line cannot show, such as
// hints, pointers into the text and exact floats, is checked directly after the tables.
struct Case {
  std::string text;
  std::string expected;
};

// Printing can itself fail. The marker then shows up in the compared line as an ordinary mismatch,
// instead of an empty result being dereferenced.
template <class T>
std::string text_of(const T& v) {
  auto t = sql::to_text(v);
  return t.has_value() ? *t : "<display error>";
}

// The sink writes into out, so out is declared before it and is returned only once the display
// call has succeeded. The summaries show the result as FULL or as WHERE with its condition.
std::string perm(const sql::Permission& p) {
  std::string out;
  sql::StringSink sink(out);
  sql::Formatter f{sink, false};
  if (!sql::permission_display(p, f).has_value()) return "<display error>";
  return out;
}

// The brackets keep an empty list visible as [], and the separator is put before each entry but
// the first: three columns give [a, b.c, d].
std::string columns(const sql::Idioms& cols) {
  std::string out = "[";
  for (std::size_t i = 0; i < cols.idioms.size(); ++i) out += (i ? ", " : "") + text_of(cols.idioms[i]);
  return out + "]";
}

// Whatever is not Bm prints as "vs", so a further alternative in the variant would need its own
// branch here to be told apart.
std::string scoring(const sql::Scoring& s) {
  if (const auto* bm = std::get_if<sql::Scoring::Bm>(&s)) return fmt::format("bm({},{})", bm->k1, bm->b);
  return "vs";
}

// The alternatives are tested in turn and MTREE is taken as the last one left. std::get throws on
// any other, so a new index kind needs a branch before that line.
std::string kind(const sql::Index& index) {
  if (std::holds_alternative<sql::Index::Idx>(index)) return "idx";
  if (std::holds_alternative<sql::Index::Uniq>(index)) return "uniq";
  if (const auto* s = std::get_if<sql::SearchParams>(&index)) {
    // Orders and caches are printed in the same sequence: document ids, document lengths,
    // postings, terms. The row that sets them to 1 through 8 therefore expects orders=1/2/3/4
    // caches=5/6/7/8, and an option stored in the wrong field changes the line.
    return fmt::format("search az={} {}{} orders={}/{}/{}/{} caches={}/{}/{}/{}", s->az.value, scoring(s->sc),
                       s->hl ? " hl" : "", s->doc_ids_order, s->doc_lengths_order, s->postings_order, s->terms_order,
                       s->doc_ids_cache, s->doc_lengths_cache, s->postings_cache, s->terms_cache);
  }
  const auto& m = std::get<sql::MTreeParams>(index);
  // The second distance field must stay Euclidean whatever DIST says. With DIST COSINE the row
  // expects dist=COSINE and no extra mark; if the parsed distance also went into _distance, "
  // old-distance!" would appear and the row would not match.
  const bool old_euclidean = std::holds_alternative<sql::Distance1::Euclidean>(m._distance);
  // The vector type is printed as its enumerator's number: 0 when TYPE is absent, 1 for F32, 4 for
  // I16. Reordering that enum changes the expected lines without any change in the reader.
  return fmt::format("mtree dim={} dist={}{} type={} cap={} order={} cache={} mtree_cache={}", m.dimension,
                     text_of(m.distance), old_euclidean ? "" : " old-distance!", static_cast<int>(m.vector_type),
                     m.capacity, m.doc_ids_order, m.doc_ids_cache, m.mtree_cache);
}

// Works for any rule that takes text and returns a value with a rest. The error holds views into
// the text, so the same text is handed to error_message to turn a position into a column, and it
// must outlive the result.
template <class R, class S>
std::string line(R&& rule, std::string_view text, S&& summary) {
  auto r = rule(text);
  if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
  return summary(r->value) + " | " + std::string(r->rest);
}

// EXPECT_EQ lets the remaining rows run after a mismatch, and the input text is printed with it
// because the row has no other label.
void run_index_kind(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(line(index_kind, c.text, kind), c.expected) << c.text;
}

// UNIQUE must be a whole word in any case. A bare MTREE gets past its five letters and misses at
// column 6, where a space is required, yet it is still recoverable: the miss becomes final only
// after that space.
TEST(IndexKind, Unique) {
  run_index_kind({
      {"UNIQUE", "uniq | "},
      {"unique", "uniq | "},
      {"UNIQUEX", "rec Failed to parse query at line 1 column 1"},  // another word
      {"PLAIN", "rec Failed to parse query at line 1 column 1"},
      {"MTREE", "rec Failed to parse query at line 1 column 6"},
  });
}

// The short rows pin the defaults: analyzer "like", BM25 values 1.2 and 0.75, and 100 for all
// eight sizes. The scoring part is required, so "SEARCH ANALYZER simple", 22 characters long,
// fails at column 23. The sizes stop at the largest unsigned 32-bit number: 4294967295 is read,
// and 4294967296 fails where the number starts.
TEST(IndexKind, Search) {
  run_index_kind({
      {"SEARCH ANALYZER simple BM25", "search az=simple bm(1.2,0.75) orders=100/100/100/100 caches=100/100/100/100 | "},
      {"SEARCH BM25(1.2,0.75) HIGHLIGHTS", "search az=like bm(1.2,0.75) hl orders=100/100/100/100 caches=100/100/100/100 | "},
      {"search vs", "search az=like vs orders=100/100/100/100 caches=100/100/100/100 | "},
      {"SEARCH ANALYZER simple VS DOC_IDS_ORDER 50 TERMS_CACHE 7",
       "search az=simple vs orders=50/100/100/100 caches=100/100/100/7 | "},
      {"SEARCH VS DOC_IDS_ORDER 1 DOC_LENGTHS_ORDER 2 POSTINGS_ORDER 3 TERMS_ORDER 4 DOC_IDS_CACHE 5 "
       "DOC_LENGTHS_CACHE 6 POSTINGS_CACHE 7 terms_cache 8 HIGHLIGHTS",
       "search az=like vs hl orders=1/2/3/4 caches=5/6/7/8 | "},
      // Options only in their order: the rule ends before the blank that precedes DOC_IDS_ORDER.
      {"SEARCH ANALYZER simple VS TERMS_CACHE 7 DOC_IDS_ORDER 50",
       "search az=simple vs orders=100/100/100/100 caches=100/100/100/7 |  DOC_IDS_ORDER 50"},
      // HIGHLIGHTS is the one case-sensitive word; the blank before it stays.
      {"SEARCH ANALYZER simple VS highlights",
       "search az=simple vs orders=100/100/100/100 caches=100/100/100/100 |  highlights"},
      {"SEARCH ANALYZER simple BM25 COMMENT 'x'",
       "search az=simple bm(1.2,0.75) orders=100/100/100/100 caches=100/100/100/100 |  COMMENT 'x'"},
      {"SEARCH ANALYZER simple BM25 HIGHLIGHTS COMMENT 'x'",
       "search az=simple bm(1.2,0.75) hl orders=100/100/100/100 caches=100/100/100/100 |  COMMENT 'x'"},
      {"SEARCH VS TERMS_CACHE 4294967295", "search az=like vs orders=100/100/100/100 caches=100/100/100/4294967295 | "},
      // Errors after SEARCH and its space are final.
      {"SEARCH ANALYZER simple", "fail Failed to parse query at line 1 column 23"},
      {"SEARCH ANALYZER ;", "fail Failed to parse query at line 1 column 17 expected an identifier"},
      {"SEARCH BM26", "fail Failed to parse query at line 1 column 8"},
      {"SEARCH ANALYZER simple BM25 DOC_IDS_ORDER x", "fail Failed to parse query at line 1 column 43"},
      {"SEARCH VS TERMS_CACHE 4294967296", "fail Failed to parse query at line 1 column 23"},
      {"SEARCH VS TERMS_CACHE b", "fail Failed to parse query at line 1 column 23"},
      // A keyword without its space is no option: left for the caller.
      {"SEARCH VS TERMS_CACHE", "search az=like vs orders=100/100/100/100 caches=100/100/100/100 |  TERMS_CACHE"},
      {"SEARCHX", "rec Failed to parse query at line 1 column 1"},
  });
}

// DIMENSION is required and comes first, and it must fit 16 bits: 65535 is read, 70000 fails at
// column 17, the start of the number. The later parts differ in how they miss. A CAPACITY of 70000
// leaves the default 40 and the whole part unread, while MTREE_CACHE followed by x is a final
// error at the x.
TEST(IndexKind, MTree) {
  run_index_kind({
      {"MTREE DIMENSION 4", "mtree dim=4 dist=EUCLIDEAN type=0 cap=40 order=100 cache=100 mtree_cache=100 | "},
      {"MTREE DIMENSION 4 DIST COSINE TYPE I16 CAPACITY 8 MTREE_CACHE 10",
       "mtree dim=4 dist=COSINE type=4 cap=8 order=100 cache=100 mtree_cache=10 | "},
      {"mtree dimension 3 dist manhattan type f32 capacity 2 doc_ids_order 5 doc_ids_cache 6 mtree_cache 0",
       "mtree dim=3 dist=MANHATTAN type=1 cap=2 order=5 cache=6 mtree_cache=0 | "},
      {"MTREE DIMENSION 4 DIST MINKOWSKI 3", "mtree dim=4 dist=MINKOWSKI 3 type=0 cap=40 order=100 cache=100 mtree_cache=100 | "},
      // No blank is needed before DIST or TYPE; one is before CAPACITY.
      {"MTREE DIMENSION 4DIST COSINE", "mtree dim=4 dist=COSINE type=0 cap=40 order=100 cache=100 mtree_cache=100 | "},
      // F32CAPACITY is one word, no type: the TYPE part is absent.
      {"MTREE DIMENSION 4 TYPE F32CAPACITY 8",
       "mtree dim=4 dist=EUCLIDEAN type=0 cap=40 order=100 cache=100 mtree_cache=100 |  TYPE F32CAPACITY 8"},
      {"MTREE DIMENSION 4 TYPE F32 CAPACITY 8",
       "mtree dim=4 dist=EUCLIDEAN type=1 cap=8 order=100 cache=100 mtree_cache=100 | "},
      // A DIST, TYPE or CAPACITY part that does not read is absent and left unread.
      {"MTREE DIMENSION 4 DIST CHEBYSHEV",
       "mtree dim=4 dist=EUCLIDEAN type=0 cap=40 order=100 cache=100 mtree_cache=100 |  DIST CHEBYSHEV"},
      {"MTREE DIMENSION 4 CAPACITY 70000",
       "mtree dim=4 dist=EUCLIDEAN type=0 cap=40 order=100 cache=100 mtree_cache=100 |  CAPACITY 70000"},
      {"MTREE DIMENSION 4 TYPE F16",
       "mtree dim=4 dist=EUCLIDEAN type=0 cap=40 order=100 cache=100 mtree_cache=100 |  TYPE F16"},
      {"MTREE DIMENSION 65535", "mtree dim=65535 dist=EUCLIDEAN type=0 cap=40 order=100 cache=100 mtree_cache=100 | "},
      {"MTREE DIST COSINE", "fail Failed to parse query at line 1 column 7"},
      {"MTREE DIMENSION 70000", "fail Failed to parse query at line 1 column 17"},
      {"MTREE DIMENSION -1", "fail Failed to parse query at line 1 column 17"},
      {"MTREE DIMENSION 4 MTREE_CACHE x", "fail Failed to parse query at line 1 column 31"},
      {"MTREE", "rec Failed to parse query at line 1 column 6"},
  });
}

// An argument list counts only when its bracket touches BM25; after a blank it is left unread and
// the defaults stand. Once the bracket is open each miss is final: "BM25(1.2)" fails at column 9,
// where a comma should be. A number may start or end with its point, but 1e without exponent
// digits fails after the e, and 1e40 is too large for a float and becomes infinity.
TEST(IndexKind, ScoringClause) {
  const std::vector<Case> cases = {
      {"VS", "vs | "},
      {"vs", "vs | "},
      {"Vs", "vs | "},
      {"VSX", "rec Failed to parse query at line 1 column 1"},
      {"BM25", "bm(1.2,0.75) | "},
      {"bm25", "bm(1.2,0.75) | "},
      {"BM25X", "rec Failed to parse query at line 1 column 1"},
      {"BM25(1.2,0.75)", "bm(1.2,0.75) | "},
      {"BM25( 1.2 , 0.75 )", "bm(1.2,0.75) | "},
      {"BM25 (1.2,0.75)", "bm(1.2,0.75) |  (1.2,0.75)"},
      {"BM25(1,0)", "bm(1,0) | "},
      {"BM25(.5,+1e-1)", "bm(0.5,0.1) | "},
      {"BM25(2.,0.3)", "bm(2,0.3) | "},
      {"BM25(-1.5E2,1e40)", "bm(-150,inf) | "},
      {"BM25(1.2)", "fail Failed to parse query at line 1 column 9"},
      {"BM25(1.2,)", "fail Failed to parse query at line 1 column 10"},
      {"BM25(,0.75)", "fail Failed to parse query at line 1 column 6"},
      {"BM25(1e,0.75)", "fail Failed to parse query at line 1 column 8"},
      {"BM25(1.2,0.75", "fail Missing closing delimiter at line 1 column 14"},
      {"BM", "rec Failed to parse query at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(line(scoring_clause, c.text, scoring), c.expected) << c.text;
  // The unclosed list points back at its "(".
  const std::string text = "BM25(1.2,0.75 x";
  // The text is a named string because the error keeps views into it, and the checks below compare
  // addresses within that string.
  auto r = scoring_clause(text);
  ASSERT_FALSE(r.has_value());
  const auto* u = r.error().error.get_if<ParseError::UnclosedDelimiter>();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->opened.data(), text.data() + 4);
  // Offset 14 is the x, not the blank at 13: blanks are skipped before the closing bracket is
  // looked for.
  EXPECT_EQ(u->at.data(), text.data() + 14);
  // Values are the nearest 32-bit floats.
  auto small = scoring_clause("BM25(0.1,0.2)");
  ASSERT_TRUE(small.has_value());
  const auto& bm = std::get<sql::Scoring::Bm>(small->value);
  // Exact equality matters here: 0.1 kept in double precision would not compare equal to 0.1f.
  EXPECT_EQ(bm.k1, 0.1f);
  EXPECT_EQ(bm.b, 0.2f);
}

// A comma is taken only together with a column after it, so "a," yields one column and leaves the
// comma for the caller. An empty list is a recoverable miss. The forms tags[*] and emails.* both
// print with [*], as they build the same part.
TEST(IndexKind, Columns) {
  const std::vector<Case> cases = {
      {"a, b.c , d", "[a, b.c, d] | "},
      {"a,", "[a] | ,"},
      {"a b", "[a] |  b"},
      {"tags[*], emails.*", "[tags[*], emails[*]] | "},
      {",a", "rec Failed to parse query at line 1 column 1 expected a local idiom"},
  };
  for (const Case& c : cases) EXPECT_EQ(line(index_columns, c.text, columns), c.expected) << c.text;
}

// The statement comes back as a variant over the DEFINE kinds, so the wrong alternative gives a
// plain text instead of a null dereference. An absent comment prints as a bare dash, which a
// present one cannot do, since it prints with its quotes.
std::string index_summary(const sql::DefineStatement& d) {
  const auto* s = std::get_if<sql::DefineIndexStatement>(&d);
  if (s == nullptr) return "not an index";
  return "index " + s->name.value + " on " + s->what.value + " cols=" + columns(s->cols) + " " + kind(s->index) +
         " comment=" + (s->comment ? text_of(*s->comment) : "-");
}

// These rows go through the choice of DEFINE kinds, with DEFINE and its space already taken.
// Repeated clauses replace rather than add, so COLUMNS a COLUMNS b keeps only b. A clause that
// does not read is left in place and the end check reports it where it starts: COMMENT 5 fails at
// column 31, the C of COMMENT. A final error inside a clause keeps its own place, as SEARCH BM26
// does at column 38.
TEST(DefineIndex, Statements) {
  const std::vector<Case> cases = {
      {"INDEX idx ON person COLUMNS email", "index idx on person cols=[email] idx comment=- | "},
      {"INDEX idx ON TABLE person FIELDS a, b UNIQUE", "index idx on person cols=[a, b] uniq comment=- | "},
      {"index idx on person unique fields a;", "index idx on person cols=[a] uniq comment=- | ;"},
      {"INDEX idx ON person COLUMNS a COLUMNS b", "index idx on person cols=[b] idx comment=- | "},
      {"INDEX idx ON person UNIQUE SEARCH VS FIELDS a",
       "index idx on person cols=[a] search az=like vs orders=100/100/100/100 caches=100/100/100/100 comment=- | "},
      {"INDEX idx ON person FIELDS body SEARCH ANALYZER simple BM25(1.5,0.5) HIGHLIGHTS COMMENT 'ft' COMMENT 'text'",
       "index idx on person cols=[body] search az=simple bm(1.5,0.5) hl orders=100/100/100/100 "
       "caches=100/100/100/100 comment='text' | "},
      {"INDEX v ON pts FIELDS point MTREE DIMENSION 3 DIST MINKOWSKI 2 CAPACITY 10 THEN",
       "index v on pts cols=[point] mtree dim=3 dist=MINKOWSKI 2 type=0 cap=10 order=100 cache=100 mtree_cache=100 "
       "comment=- |  THEN"},
      {"INDEX idx ON person FIELDS a)", "index idx on person cols=[a] idx comment=- | )"},
      {"INDEX idx ON TABLE tables COLUMNS a", "index idx on tables cols=[a] idx comment=- | "},
      // Failures.
      {"INDEX idx ON person UNIQUE",
       "fail Failed to parse query at line 1 column 27 expected a COLUMNS or FIELDS clause"},
      {"INDEX idx ON person COLUMNS email extra", "fail Failed to parse query at line 1 column 35"},
      {"INDEX idx ON tables COLUMNS a", "index idx on tables cols=[a] idx comment=- | "},  // TABLE is a whole word
      {"INDEX ; ON person COLUMNS a", "fail Failed to parse query at line 1 column 7 expected an identifier"},
      {"INDEX idx person COLUMNS a", "fail Failed to parse query at line 1 column 11 expected ON"},
      {"INDEX idx ON ; COLUMNS a", "fail Failed to parse query at line 1 column 14 expected an identifier"},
      {"INDEX idx ON person COLUMNS", "fail Failed to parse query at line 1 column 21"},
      {"INDEX idx ON person COLUMNS a COMMENT", "fail Failed to parse query at line 1 column 31"},
      {"INDEX idx ON person COLUMNS a COMMENT 5", "fail Failed to parse query at line 1 column 31"},
      {"INDEX idx ON person COLUMNS a SEARCH BM26", "fail Failed to parse query at line 1 column 38"},
      {"INDEX idx ON person COLUMNS a MTREE DIMENSION 4 DIST CHEBYSHEV",
       "fail Failed to parse query at line 1 column 49"},
      {"INDEX idx ON person COLUMNS a SEARCH VS TERMS_CACHE 7 DOC_IDS_ORDER 50",
       "fail Failed to parse query at line 1 column 55"},
  };
  for (const Case& c : cases) EXPECT_EQ(line(define_statement, c.text, index_summary), c.expected) << c.text;
  // The missing column list carries its explanation.
  auto r = define_statement("INDEX idx ON person UNIQUE");
  ASSERT_FALSE(r.has_value());
  // The table row shows only the short expectation, so the longer hint has to be read from the
  // error's own type.
  const auto* e = r.error().error.get_if<ParseError::ExpectationHint>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->hint, "An index requires a COLUMNS or FIELDS clause to be defined.");
  // Not an index at all: the choice moves on.
  for (const char* text : {"INDEXES x", "INDEX"}) {
    // The rule is called directly, before any choice acts on its error. INDEXES matches the INDEX
    // tag and misses only because a letter stands where the space is required; the bare INDEX
    // misses at the end of the text.
    auto miss = define_index(text);
    ASSERT_FALSE(miss.has_value()) << text;
    EXPECT_TRUE(miss.error().is_recoverable()) << text;
  }
}

// The node is also wrapped in a Statement and printed, so one row checks the fields and the
// written form. Keywords come back in upper case, and a name with a blank, such as my idx, gets
// its backquotes again though the stored value has none.
std::string analyze_summary(const sql::AnalyzeStatement& a) {
  const auto& idx = std::get<sql::AnalyzeStatement::Idx>(a);
  return "table=" + idx.table.value + " index=" + idx.index.value + " text=" + text_of(sql::Statement(a));
}

// The rule stops after the table name without checking the end, so " junk" is simply left over.
// The miss turns final after INDEX: "ANALYZE TABLE x" is recoverable at column 9, while "ANALYZE
// INDEX", 13 characters long, fails at column 14 for want of a space.
TEST(Analyze, Statement) {
  const std::vector<Case> cases = {
      {"ANALYZE INDEX idx ON person", "table=person index=idx text=ANALYZE INDEX idx ON person | "},
      {"analyze index idx on person; SELECT", "table=person index=idx text=ANALYZE INDEX idx ON person | ; SELECT"},
      {"ANALYZE INDEX idx ON person junk", "table=person index=idx text=ANALYZE INDEX idx ON person |  junk"},
      {"ANALYZE INDEX `my idx` ON person", "table=person index=my idx text=ANALYZE INDEX `my idx` ON person | "},
      {"ANALYZE INDEX idx person", "fail Failed to parse query at line 1 column 19"},
      {"ANALYZE INDEX ; ON person", "fail Failed to parse query at line 1 column 15 expected an identifier"},
      {"ANALYZE INDEX idx ON", "fail Failed to parse query at line 1 column 21"},
      {"ANALYZE INDEX", "fail Failed to parse query at line 1 column 14"},
      {"ANALYZE TABLE x", "rec Failed to parse query at line 1 column 9"},
      {"ANALYZE", "rec Failed to parse query at line 1 column 8"},
  };
  for (const Case& c : cases) EXPECT_EQ(line(analyze_statement, c.text, analyze_summary), c.expected) << c.text;
  // At the top level, through the statement choice.
  auto list = parse_statements("ANALYZE INDEX i ON x; ANALYZE INDEX j ON y");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->value.size(), 2u);
  EXPECT_EQ(text_of(list->value[1]), "ANALYZE INDEX j ON y");
}

// Body entries are shown only by their place in the Entry variant: 0 for a plain value or call, 9
// for RETURN, 10 for DEFINE. A body that defines fn::y and then calls it prints {10,0}. Reordering
// that variant changes these numbers.
std::string function_summary(const sql::DefineStatement& d) {
  const auto* s = std::get_if<sql::DefineFunctionStatement>(&d);
  if (s == nullptr) return "not a function";
  std::string args;
  // An empty string can stand for "no argument yet" because each appended piece holds at least the
  // colon.
  for (const auto& [name, k] : s->args) args += (args.empty() ? "" : ", ") + name.value + ":" + text_of(k);
  std::string entries;
  for (const sql::Entry& e : s->block.entries) entries += (entries.empty() ? "" : ",") + std::to_string(e.index());
  return "fn " + s->name.value + "(" + args + ") {" + entries + "} " + perm(s->permissions) +
         " comment=" + (s->comment ? text_of(*s->comment) : "-");
}

// A trailing comma in the argument list is allowed, and permissions are FULL when not given. The
// last PERMISSIONS or COMMENT wins. In contrast to the index rows, a bad comment value is reported
// at the value itself: COMMENT 5 fails at column 29, the 5, and not at its keyword.
TEST(DefineFunction, Statements) {
  const std::vector<Case> cases = {
      {"FUNCTION fn::greet($name: string) { RETURN 'Hello ' + $name; }",
       "fn greet(name:string) {9} FULL comment=- | "},
      {"FUNCTION fn::a::b::c() {}", "fn a::b::c() {} FULL comment=- | "},
      {"function fn::x ( ) { 1 }", "fn x() {0} FULL comment=- | "},
      {"FUNCTION fn::x($a: int, $b: option<string>,) {}", "fn x(a:int, b:option<string>) {} FULL comment=- | "},
      {"FUNCTION fn::x($a : int) {}", "fn x(a:int) {} FULL comment=- | "},
      {"FUNCTION fn::x($a:int){}", "fn x(a:int) {} FULL comment=- | "},
      {"FUNCTION fn::x() {} PERMISSIONS WHERE $auth.admin = true COMMENT 'only admins'",
       "fn x() {} WHERE $auth.admin = true comment='only admins' | "},
      {"FUNCTION fn::x() {} PERMISSIONS NONE PERMISSIONS FULL", "fn x() {} FULL comment=- | "},
      {"FUNCTION fn::x() {} comment 'a' COMMENT 'b';", "fn x() {} FULL comment='b' | ;"},
      {"FUNCTION fn::x() { DEFINE FUNCTION fn::y() { 2 }; fn::y() }",
       "fn x() {10,0} FULL comment=- | "},
      // Failures: an unclosed argument list, and the clauses after their keyword and space.
      {"FUNCTION fn::x($a: int $b: int) {}", "fail Missing closing delimiter at line 1 column 24"},
      {"FUNCTION fn::x() {} COMMENT 5", "fail Failed to parse query at line 1 column 29 expected a strand"},
      {"FUNCTION fn::x() {} PERMISSIONS FOR select FULL",
       "fail Failed to parse query at line 1 column 33 expected a permission"},
      {"FUNCTION fn::x() { RETURN", "fail Missing closing delimiter at line 1 column 26"},
      // After a bar between kinds only a kind may stand, as inside a kind's brackets.
      {"FUNCTION fn::x($a: int | stringy) {}", "fail Failed to parse query at line 1 column 26"},
  };
  for (const Case& c : cases) EXPECT_EQ(line(define_statement, c.text, function_summary), c.expected) << c.text;
  // Everything up to the block stays recoverable but a missing or bad kind after an argument's
  // colon, which fails where it stands, as a foreign clause after the block does.
  struct Miss {
    std::string text;
    std::string message;
    bool fails = false;
  };
  const std::vector<Miss> misses = {
      {"FUNCTION FN::x() {}", "Failed to parse query at line 1 column 10"},
      {"FUNCTION x() {}", "Failed to parse query at line 1 column 10"},
      {"FUNCTION fn::() {}", "Failed to parse query at line 1 column 14"},
      {"FUNCTION fn::x {}", "Failed to parse query at line 1 column 16"},
      // A "::" without a part after it is not taken: no "(" follows the name.
      {"FUNCTION fn::x::() {}", "Failed to parse query at line 1 column 15"},
      {"FUNCTION fn::x($ a: int) {}", "Failed to parse query at line 1 column 17 expected an identifier"},
      {"FUNCTION fn::x(a: int) {}", "Failed to parse query at line 1 column 16"},
      {"FUNCTION fn::x($a int) {}", "Failed to parse query at line 1 column 19"},
      {"FUNCTION fn::x($a:) {}", "Failed to parse query at line 1 column 19", true},
      // A type name is a whole word: a longer one is pointed at from its start.
      {"FUNCTION fn::x($a: intx) {}", "Failed to parse query at line 1 column 20", true},
      {"FUNCTION fn::x()", "Failed to parse query at line 1 column 17"},
      {"FUNCTIONS fn::x() {}", "Failed to parse query at line 1 column 9"},
  };
  for (const Miss& m : misses) {
    // Calling the rule itself shows its own error and whether that error is recoverable, rather
    // than what a choice between kinds makes of it.
    auto r = define_function(m.text);
    // This has to be an ASSERT: the next lines read the error, which exists only when there is no
    // value.
    ASSERT_FALSE(r.has_value()) << m.text;
    EXPECT_EQ(r.error().is_recoverable(), !m.fails) << m.text;
    EXPECT_EQ(test::error_message(r.error().error, m.text), m.message) << m.text;
  }
  {
    // SESSION is a clause of DEFINE SCOPE. Here no function clause takes it, so the end check
    // reports it at column 21 and names the clauses that could have stood there.
    const std::string foreign = "FUNCTION fn::x() {} SESSION 1h";
    auto r = define_function(foreign);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is_failure());
    EXPECT_EQ(test::error_message(r.error().error, foreign),
              "Failed to parse query at line 1 column 21 expected PERMISSIONS or COMMENT");
  }
  // The unclosed list points back at its "(".
  const std::string text = "FUNCTION fn::x($a: int $b: int) {}";
  auto r = define_function(text);
  ASSERT_FALSE(r.has_value());
  const auto* u = r.error().error.get_if<ParseError::UnclosedDelimiter>();
  ASSERT_NE(u, nullptr);
  // The table above has the same text and shows column 24, where the closing bracket was missed.
  // This checks the other end: nine characters of "FUNCTION " and five of "fn::x" put the opening
  // bracket at offset 14.
  EXPECT_EQ(u->opened.data(), text.data() + 14);
}

// A language is printed as its enumerator's number, so its name and both codes must give the same
// one: english, ENG and en all give 3. DANSK begins with the code for Danish but is refused at
// column 1, since a code has to be the whole word.
TEST(DefineAnalyzer, SnowballLanguages) {
  struct Row {
    std::string text;
    std::string expected;
  };
  auto show = [](std::string_view text) -> std::string {
    auto r = snowball_language(text);
    if (!r.has_value()) return "rec " + test::error_message(r.error().error, text);
    return std::to_string(static_cast<int>(r->value)) + " | " + std::string(r->rest);
  };
  const std::vector<Row> rows = {
      {"english", "3 | "}, {"ENG", "3 | "},      {"en", "3 | "},      {"En", "3 | "},      {"PT", "10 | "},
      {"ES", "13 | "},     {"SV", "14 | "},      {"EL", "6 | "},      {"ELL", "6 | "},     {"arabic", "0 | "},
      {"nld", "2 | "},     {"turkish", "16 | "}, {"TR", "16 | "},     {"DANSK", "rec Failed to parse query at line 1 column 1"}, {"ta", "15 | "},
      {"klingon", "rec Failed to parse query at line 1 column 1"},
      {"", "rec Failed to parse query at line 1 column 1"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(row.text), row.expected) << row.text;

  // A filter of another kind prints as "other", so a wrong alternative shows as a mismatch. Errors
  // keep their fail or rec mark here, because a bad language is final once it stands inside the
  // brackets.
  auto filter = [](std::string_view text) -> std::string {
    auto r = analyzer_filter(text);
    if (!r.has_value()) return (r.error().is_failure() ? "fail " : "rec ") + test::error_message(r.error().error, text);
    const auto* s = std::get_if<sql::Filter::Snowball>(&r->value);
    return (s ? "snowball " + std::to_string(static_cast<int>(s->language)) : "other") + " | " + std::string(r->rest);
  };
  // The bracket must follow the keyword at once: with a blank between them the miss is final at
  // column 9. An unknown language is reported at column 10, just past the bracket, and an unclosed
  // one at column 17, the end of the text.
  const std::vector<Row> filters = {
      {"SNOWBALL(english)", "snowball 3 | "},
      {"snowball( ENG )", "snowball 3 | "},
      {"Snowball(en),x", "snowball 3 | ,x"},
      {"SNOWBALL(klingon)", "fail Failed to parse query at line 1 column 10"},
      // A language's name or code is a whole word: a longer word is pointed at from its start.
      {"SNOWBALL(dansk)", "fail Failed to parse query at line 1 column 10"},
      {"SNOWBALL(english2)", "fail Failed to parse query at line 1 column 10"},
      {"SNOWBALL(dan)", "snowball 1 | "},
      {"SNOWBALL (english)", "fail Failed to parse query at line 1 column 9"},
      {"SNOWBALL(english", "fail Failed to parse query at line 1 column 17"},
  };
  for (const Row& row : filters) EXPECT_EQ(filter(row.text), row.expected) << row.text;

  // Reads a whole analyzer definition, to show that the language also arrives through a filter
  // list and not just through the single filter rule.
  auto def = define_analyzer("ANALYZER a TOKENIZERS blank FILTERS lowercase, snowball(english)");
  ASSERT_TRUE(def.has_value());
  ASSERT_TRUE(def->value.filters.has_value());
  // The size must be asserted before the second element is read below; indexing past the end of a
  // vector is undefined.
  ASSERT_EQ(def->value.filters->size(), 2u);
  // The language is compared by its enumerator's name here, which does not depend on the numbers
  // used in the tables above.
  EXPECT_EQ((*def->value.filters)[1], sql::Filter(sql::Filter::Snowball{sql::Language::English}));
}

}  // namespace engine_syn_define_define_index_test
}  // namespace tolvane::syn
