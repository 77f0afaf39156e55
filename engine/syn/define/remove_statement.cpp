// What follows "REMOVE" and its space: the removal of one definition. Kinds are tried in a fixed
// order; the first success is wrapped in its variant, a failure ends the choice, and when every
// kind misses the error of the last (USER) is returned. None of them checks what follows.
#include <utility>

#include "engine/sql/ast/base.h"
#include "engine/sql/ast/statements/remove.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

template <class Record, class Head>
auto named_kind(Head head) {
  return [head](Input in) -> Outcome<sql::RemoveStatement> {
    auto [after, kw] = PARSE(head(in));
    (void)kw;
    auto [at, space] = PARSE(required_space(after));
    (void)space;
    auto [rest, name] = PARSE(cut(ident(at)));
    return success_assigned(rest, sql::RemoveStatement{Record{std::move(name)}});
  };
}

auto keyword_rule(std::string_view w) {
  return [w](Input in) { return tag_no_case(in, w); };
}
auto keyword_pair_rule(std::string_view a, std::string_view b) {
  return [a, b](Input in) { return keyword_alt2(in, a, b); };
}

Outcome<sql::RemoveStatement> remove_function(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "FUNCTION"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [name_at, prefix] = PARSE(tag(at, "fn::"));
  (void)prefix;
  auto [pos, name] = PARSE(name_path(name_at));
  // Optional empty parentheses after the name; anything else leaves the input after the name.
  Input rest = pos;
  if (auto open = tag(optional_space(pos), "("); open.has_value()) {
    if (auto close = tag(optional_space(open->rest), ")"); close.has_value()) rest = close->rest;
  }
  return success_assigned(rest, sql::RemoveStatement{sql::RemoveFunctionStatement{sql::Ident{std::move(name)}}});
}

Outcome<sql::RemoveStatement> remove_param(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "PARAM"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto dollar = tag(at, "$");
  if (!dollar.has_value()) return failure(ParseError::Plain{at});
  auto [rest, name] = PARSE(cut(ident(dollar->rest)));
  return success_assigned(rest, sql::RemoveStatement{sql::RemoveParamStatement{std::move(name)}});
}

// KIND name ON [TABLE] table, for events and indexes.
template <class Record>
auto on_table_kind(std::string_view keyword) {
  return [keyword](Input in) -> Outcome<sql::RemoveStatement> {
    auto [after, kw] = PARSE(tag_no_case(in, keyword));
    (void)kw;
    auto [at, space] = PARSE(required_space(after));
    (void)space;
    auto [tail, name] = PARSE(cut(ident(at)));
    auto [rest, what] = PARSE(on_table(tail, false));
    return success_assigned(rest, sql::RemoveStatement{Record{std::move(name), std::move(what)}});
  };
}

Outcome<sql::RemoveStatement> remove_field(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "FIELD"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [tail, name] = PARSE(cut(local_idiom(at)));
  auto [rest, what] = PARSE(on_table(tail, false));
  return success_assigned(rest, sql::RemoveStatement{sql::RemoveFieldStatement{std::move(name), std::move(what)}});
}

// KIND name ON level, for tokens (any level, scopes included) and users (no scope).
template <class Record>
auto on_level_kind(std::string_view keyword, Outcome<sql::Base> (*level)(Input)) {
  return [keyword, level](Input in) -> Outcome<sql::RemoveStatement> {
    auto [after, kw] = PARSE(tag_no_case(in, keyword));
    (void)kw;
    auto [at, space] = PARSE(required_space(after));
    (void)space;
    auto [tail, name] = PARSE(cut(ident(at)));
    auto [on_at, gap] = PARSE(required_space(tail));
    (void)gap;
    auto on = word_no_case(on_at, "ON");
    if (!on.has_value()) return failure(ParseError::Expectation{on_at, "ON"});
    auto [base_at, gap2] = PARSE(required_space(on->rest));
    (void)gap2;
    auto [rest, base] = PARSE(cut(level(base_at)));
    return success_assigned(rest, sql::RemoveStatement{Record{std::move(name), std::move(base)}});
  };
}

}  // namespace

Outcome<sql::RemoveStatement> remove_statement(Input in) {
  return alt(in, named_kind<sql::RemoveNamespaceStatement>(keyword_pair_rule("NS", "NAMESPACE")),
             named_kind<sql::RemoveDatabaseStatement>(keyword_pair_rule("DB", "DATABASE")), remove_function,
             on_level_kind<sql::RemoveTokenStatement>("TOKEN", base_or_scope),
             named_kind<sql::RemoveScopeStatement>(keyword_rule("SCOPE")), remove_param,
             named_kind<sql::RemoveTableStatement>(keyword_rule("TABLE")), on_table_kind<sql::RemoveEventStatement>("EVENT"),
             remove_field, on_table_kind<sql::RemoveIndexStatement>("INDEX"),
             named_kind<sql::RemoveAnalyzerStatement>(keyword_rule("ANALYZER")),
             on_level_kind<sql::RemoveUserStatement>("USER", base_clause));
}

}  // namespace tolvane::syn
