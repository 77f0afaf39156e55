// DEFINE INDEX: a name ON a table, then the kind (UNIQUE, SEARCH ..., MTREE ...), COLUMNS / FIELDS
// and COMMENT in any order; at least one column list. And ANALYZE INDEX name ON table.
#include <utility>

#include "engine/sql/ast/idioms.h"
#include "engine/sql/ast/index.h"
#include "engine/sql/ast/statements/analyze.h"
#include "engine/sql/ast/statements/define/index.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/define/index_kind.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/statement_ending.h"

namespace tolvane::syn {

// Reads an index definition from its INDEX keyword, and a separate ANALYZE INDEX statement, into
// syntax tree nodes. A miss on INDEX or the space after it stays recoverable, so another kind can
// be tried, while a bad name is final. Clauses then go through a loop that holds the position and
// a possible fault. After it the fault is passed on first, then the statement end is checked, then
// the column list, so a stray word is reported before missing columns.
Outcome<sql::DefineIndexStatement> define_index(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "INDEX"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [tail, name] = PARSE(cut(ident(at)));
  auto [pos, what] = PARSE(on_table(tail, true));
  sql::DefineIndexStatement out;
  out.name = std::move(name);
  out.what = std::move(what);
  // Stands when no kind clause follows; a later kind replaces an earlier one, so UNIQUE SEARCH VS
  // ends as a search index.
  out.index = sql::Index::Idx{};
  // The blank belongs to the clause: if no kind follows it, the loop's position stays before the
  // blank.
  auto kind = [](Input i) -> Outcome<sql::Index> {
    auto [at2, s] = PARSE(required_space(i));
    (void)s;
    return index_kind(at2);
  };
  auto columns = [](Input i) -> Outcome<sql::Idioms> {
    auto [at2, s] = PARSE(required_space(i));
    (void)s;
    auto [after_kw, k] = PARSE(word_alt2(at2, "COLUMNS", "FIELDS"));
    (void)k;
    auto [list_at, s2] = PARSE(required_space(after_kw));
    (void)s2;
    return index_columns(list_at);
  };
  auto comment = [](Input i) { return comment_clause(i, false); };
  ClauseLoop loop{pos, std::nullopt};
  // One clause is taken per round, and the loop ends when none of the three matches, which is what
  // allows them in any order.
  while (loop.take(kind, [&](sql::Index k) { out.index = std::move(k); }) ||
         loop.take(columns, [&](sql::Idioms c) { out.cols = std::move(c); }) ||
         loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); })) {
  }
  if (loop.fault) return pass(std::move(*loop.fault));
  // The end check names no clauses here, and its miss is final.
  auto [rest, end] = PARSE(cut(statement_ending_ahead(loop.pos)));
  (void)end;
  if (out.cols.idioms.empty()) {
    return failure(ParseError::ExpectationHint{loop.pos, "An index requires a COLUMNS or FIELDS clause to be defined.",
                                               "a COLUMNS or FIELDS clause"});
  }
  return success(rest, std::move(out));
}

Outcome<sql::AnalyzeStatement> analyze_statement(Input in) {
  auto [a, kw] = PARSE(tag_no_case(in, "ANALYZE"));
  (void)kw;
  auto [b, s] = PARSE(required_space(a));
  (void)s;
  auto [c, idx] = PARSE(tag_no_case(b, "INDEX"));
  (void)idx;
  // Past INDEX every miss is final.
  auto [d, s2] = PARSE(cut(required_space(c)));
  (void)s2;
  auto [e, index] = PARSE(cut(ident(d)));
  auto [f, s3] = PARSE(cut(required_space(e)));
  (void)s3;
  auto on = word_no_case(f, "ON");
  if (!on.has_value()) return failure(ParseError::Plain{f});
  auto [g, s4] = PARSE(cut(required_space(on->rest)));
  (void)s4;
  auto [rest, table] = PARSE(cut(ident(g)));
  // The table goes first although the text names the index first; both come from ident, so a swap
  // would still compile.
  return success_assigned(rest, sql::AnalyzeStatement{sql::AnalyzeStatement::Idx{std::move(table), std::move(index)}});
}

}  // namespace tolvane::syn
