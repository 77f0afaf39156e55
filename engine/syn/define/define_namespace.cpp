// DEFINE NAMESPACE and DEFINE DATABASE: a name, COMMENT clauses and (for a database) CHANGEFEED.
#include <utility>

#include "engine/sql/ast/statements/define/database.h"
#include "engine/sql/ast/statements/define/namespace.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {

// Reads namespace and database definitions, each from a short or long kind keyword. A miss on the
// keyword or its space is recoverable, but a bad name after them is final. The clauses then go
// through a loop that holds the position and a possible fault; the fault is passed on before the
// end of the definition is checked.
Outcome<sql::DefineNamespaceStatement> define_namespace(Input in) {
  auto [after, kw] = PARSE(keyword_alt2(in, "NS", "NAMESPACE"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [pos, name] = PARSE(cut(ident(at)));
  sql::DefineNamespaceStatement out;
  out.name = std::move(name);
  ClauseLoop loop{pos, std::nullopt};
  auto comment = [](Input i) { return comment_clause(i, true); };
  while (loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); })) {
  }
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, "COMMENT")));
  (void)end;
  return success(rest, std::move(out));
}

// Follows the same steps with two clauses, which may come in any order; a repeated one replaces
// the earlier value.
Outcome<sql::DefineDatabaseStatement> define_database(Input in) {
  auto [after, kw] = PARSE(keyword_alt2(in, "DB", "DATABASE"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [pos, name] = PARSE(cut(ident(at)));
  sql::DefineDatabaseStatement out;
  out.name = std::move(name);
  ClauseLoop loop{pos, std::nullopt};
  auto comment = [](Input i) { return comment_clause(i, true); };
  auto changefeed = [](Input i) -> Outcome<sql::Duration> {
    // changefeed_clause is handed the text after the blank, whereas comment_clause gets the loop's
    // position as it is.
    auto [at2, lead] = PARSE(required_space(i));
    (void)lead;
    return changefeed_clause(at2);
  };
  while (loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); }) ||
         loop.take(changefeed, [&](sql::Duration d) { out.changefeed = sql::ChangeFeed{d}; })) {
  }
  if (loop.fault) return pass(std::move(*loop.fault));
  // The text names the clauses the loop accepts, so the two must be changed together.
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, "COMMENT or CHANGEFEED")));
  (void)end;
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
