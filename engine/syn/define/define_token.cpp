// DEFINE TOKEN: a name ON a level, then TYPE (the signature algorithm), VALUE (the key) and
// COMMENT in any order. Past the kind keyword and its space every miss is final; the key must not
// be empty.
#include <array>
#include <utility>

#include "engine/sql/ast/statements/define/token.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/word_choices.h"

namespace tolvane::syn {

// Reads a token definition in two stages: a fixed head of name, ON and level, whose misses are
// made final with cut or an explicit failure, and then a ClauseLoop over the optional-order
// clauses. Each clause overwrites its field, so the last one counts. After the loop come a
// clause's own fault, the end check and the key check, in that order.
Outcome<sql::DefineTokenStatement> define_token(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "TOKEN"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [tail, name] = PARSE(cut(ident(at)));
  auto [on_at, gap] = PARSE(cut(required_space(tail)));
  (void)gap;
  auto on = word_no_case(on_at, "ON");
  // Replaces the plain keyword miss with a final error that names ON at the place where it was
  // expected.
  if (!on.has_value()) return failure(ParseError::Expectation{on_at, "ON"});
  auto [base_at, gap2] = PARSE(cut(required_space(on->rest)));
  (void)gap2;
  auto [pos, base] = PARSE(cut(base_or_scope(base_at)));
  sql::DefineTokenStatement out;
  out.name = std::move(name);
  out.base = std::move(base);
  // Holds unless a TYPE clause overwrites it.
  out.kind = sql::Algorithm::Hs512;
  auto type = [](Input i) -> Outcome<sql::Algorithm> {
    auto [at2, head] = PARSE(clause_keyword(i, "TYPE"));
    (void)head;
    return cut(algorithm_name(at2));
  };
  auto value = [](Input i) -> Outcome<sql::Strand> {
    auto [at2, head] = PARSE(clause_keyword(i, "VALUE"));
    (void)head;
    return cut(strand_literal(at2));
  };
  auto comment = [](Input i) { return comment_clause(i, true); };
  ClauseLoop loop{pos, std::nullopt};
  while (loop.take(type, [&](sql::Algorithm a) { out.kind = a; }) ||
         loop.take(value, [&](sql::Strand s) { out.code = std::move(s.value); }) ||
         loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); })) {
  }
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, "TYPE, VALUE, or COMMENT")));
  (void)end;
  // An absent VALUE and an empty one look the same here. "VALUE 'k' VALUE ''" is rejected too,
  // since the later clause has replaced the key. As the end check ran first, an unknown clause is
  // reported before a missing key.
  if (out.code.empty()) {
    return failure(ParseError::ExpectationHint{loop.pos, "A token requires a VALUE clause to be defined.",
                                               "a VALUE clause"});
  }
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
