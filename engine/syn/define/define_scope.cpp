// DEFINE SCOPE: a name, then SESSION, SIGNUP, SIGNIN and COMMENT in any order. The scope's code is
// drawn from the system's secure random source only once the statement is accepted.
#include <utility>

#include "engine/sql/ast/statements/define/scope.h"
#include "engine/sql/value/id_gen.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace scope_clauses {

Outcome<sql::Value> expression_clause(Input in, std::string_view keyword) {
  auto [at, head] = PARSE(clause_keyword(in, keyword));
  (void)head;
  return cut(binary_expression(at));
}

}  // namespace scope_clauses
}  // namespace

Outcome<sql::DefineScopeStatement> define_scope(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "SCOPE"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [pos, name] = PARSE(cut(ident(at)));
  sql::DefineScopeStatement out;
  out.name = std::move(name);
  auto session = [](Input i) -> Outcome<sql::Duration> {
    auto [at2, head] = PARSE(clause_keyword(i, "SESSION"));
    (void)head;
    return cut(duration_literal(at2));
  };
  auto signup = [](Input i) { return scope_clauses::expression_clause(i, "SIGNUP"); };
  auto signin = [](Input i) { return scope_clauses::expression_clause(i, "SIGNIN"); };
  auto comment = [](Input i) { return comment_clause(i, true); };
  ClauseLoop loop{pos, std::nullopt};
  while (loop.take(session, [&](sql::Duration d) { out.session = d; }) ||
         loop.take(signup, [&](sql::Value v) { out.signup = std::move(v); }) ||
         loop.take(signin, [&](sql::Value v) { out.signin = std::move(v); }) ||
         loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); })) {
  }
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, "SESSION, SIGNUP, SIGNIN, or COMMENT")));
  (void)end;
  out.code = sql::random_code();
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
