// DEFINE FIELD: a local path ON [TABLE] table, then FLEXIBLE, TYPE, VALUE, ASSERT, DEFAULT,
// COMMENT and PERMISSIONS in any order. Past the kind keyword every miss is final.
#include <utility>

#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/value/kind.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace field_clauses {

// Used just as the expectation text of the end check; it does not steer the parsing, so a new
// clause needs its own entry in the loop as well.
constexpr std::string_view kFieldClauses = "one of FLEX(IBLE), TYPE, VALUE, ASSERT, DEFAULT, or COMMENT";

// Has the same signature as the helper in define_event.cpp. Anonymous namespaces merge when
// sources share one translation unit, so without the inner namespace the two would be a
// redefinition.
Outcome<sql::Value> expression_clause(Input in, std::string_view keyword) {
  auto [at, head] = PARSE(clause_keyword(in, keyword));
  (void)head;
  return cut(binary_expression(at));
}

}  // namespace field_clauses
}  // namespace

Outcome<sql::DefineFieldStatement> define_field(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "FIELD"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  // The name is a path and not a single identifier, so a nested field such as a.b can be defined.
  auto [tail, name] = PARSE(cut(local_idiom(at)));
  auto [pos, what] = PARSE(on_table(tail, true));
  sql::DefineFieldStatement out;
  out.name = std::move(name);
  out.what = std::move(what);
  // All four permissions start as full and stay so unless a PERMISSIONS clause is read.
  out.permissions = sql::Permissions{sql::Permission::Full{}, sql::Permission::Full{}, sql::Permission::Full{},
                                     sql::Permission::Full{}};
  // A flag without an argument: nothing follows the word that could be wrong, so there is no cut
  // and a miss just lets the loop try the next clause.
  auto flex = [](Input i) -> Outcome<Unit> {
    auto [at2, lead] = PARSE(required_space(i));
    (void)lead;
    auto [rest, kw2] = PARSE(word_alt3(at2, "FLEXIBLE", "FLEXI", "FLEX"));
    (void)kw2;
    return success(rest);
  };
  auto type = [](Input i) -> Outcome<sql::Kind> {
    auto [at2, head] = PARSE(clause_keyword(i, "TYPE"));
    (void)head;
    // Once TYPE has been read, text that is not a kind ends the parse instead of being offered to
    // the other clauses.
    return cut(kind_descriptor(at2));
  };
  auto value = [](Input i) { return field_clauses::expression_clause(i, "VALUE"); };
  // The trailing underscore is needed here and on default_: assert is a macro of the standard
  // library and default is a keyword.
  auto assert_ = [](Input i) { return field_clauses::expression_clause(i, "ASSERT"); };
  auto default_ = [](Input i) { return field_clauses::expression_clause(i, "DEFAULT"); };
  auto comment = [](Input i) { return comment_clause(i, false); };
  // permissions_clause is given the text after the space, with its keyword still unread, so a cut
  // around it would turn the mere absence of the clause into a final error.
  auto permissions = [](Input i) -> Outcome<sql::Permissions> {
    auto [at2, lead] = PARSE(required_space(i));
    (void)lead;
    return permissions_clause(at2, sql::Permission::Full{});
  };
  ClauseLoop loop{pos, std::nullopt};
  // After each accepted clause the test starts again from FLEXIBLE, so the clauses may come in any
  // order. A PERMISSIONS clause replaces the whole default set, not single members of it.
  while (loop.take(flex, [&](Unit) { out.flex = true; }) ||
         loop.take(type, [&](sql::Kind k) { out.kind = std::move(k); }) ||
         loop.take(value, [&](sql::Value v) { out.value = std::move(v); }) ||
         loop.take(assert_, [&](sql::Value v) { out.assert_ = std::move(v); }) ||
         loop.take(default_, [&](sql::Value v) { out.default_ = std::move(v); }) ||
         loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); }) ||
         loop.take(permissions, [&](sql::Permissions p) { out.permissions = std::move(p); })) {
  }
  // Checked first so that the precise error of a broken clause is not hidden by the end check.
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, field_clauses::kFieldClauses)));
  (void)end;
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
