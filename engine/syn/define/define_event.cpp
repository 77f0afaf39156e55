// DEFINE EVENT and DEFINE PARAM: the two definitions whose required clause (THEN, a VALUE that is
// not NONE) is checked after the clause loop.
#include <utility>
#include <variant>

#include "engine/sql/ast/statements/define/event.h"
#include "engine/sql/ast/statements/define/param.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/define/definition_clause.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/stmt/list_rules.h"

namespace tolvane::syn {
namespace {

// The keyword is outside the cut and the expression inside it. Without the keyword the loop can
// try its next clause; once the keyword is read, a bad expression ends the parse.
Outcome<sql::Value> expression_clause(Input in, std::string_view keyword) {
  auto [at, head] = PARSE(clause_keyword(in, keyword));
  (void)head;
  return cut(binary_expression(at));
}

}  // namespace

Outcome<sql::DefineEventStatement> define_event(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "EVENT"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  auto [tail, name] = PARSE(cut(ident(at)));
  auto [pos, what] = PARSE(on_table(tail, true));
  sql::DefineEventStatement out;
  out.name = std::move(name);
  out.what = std::move(what);
  // Stands in for a missing WHEN, so an event without a condition holds the constant true.
  out.when = sql::Value(true);
  auto when = [](Input i) { return expression_clause(i, "WHEN"); };
  auto then = [](Input i) -> Outcome<std::vector<sql::Value>> {
    auto [at2, head] = PARSE(clause_keyword(i, "THEN"));
    (void)head;
    return cut(value_list(at2));
  };
  auto comment = [](Input i) { return comment_clause(i, true); };
  ClauseLoop loop{pos, std::nullopt};
  // Ends when no clause is taken in a full pass. THEN is not enforced here, because the clauses
  // may come in any order and its absence is known only afterwards.
  while (loop.take(when, [&](sql::Value v) { out.when = std::move(v); }) ||
         loop.take(then, [&](std::vector<sql::Value> v) { out.then = sql::Values{std::move(v)}; }) ||
         loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); })) {
  }
  // A clause that began and then broke is reported as itself, ahead of the end check and the THEN
  // check.
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, "WHEN, THEN, or COMMENT")));
  (void)end;
  // An empty list is how a THEN that was never read shows up. EVENT e ON t WHEN true passes the
  // end check and then fails here, with the error placed where the clauses stopped.
  if (out.then.values.empty()) {
    return failure(
        ParseError::ExpectationHint{loop.pos, "An event requires a THEN clause to be defined.", "a THEN clause"});
  }
  return success(rest, std::move(out));
}

Outcome<sql::DefineParamStatement> define_param(Input in) {
  auto [after, kw] = PARSE(tag_no_case(in, "PARAM"));
  (void)kw;
  auto [at, space] = PARSE(required_space(after));
  (void)space;
  // Not taken through PARSE, because the miss is replaced: PARAM x without the dollar sign becomes
  // a final plain error at x.
  auto dollar = tag(at, "$");
  if (!dollar.has_value()) return failure(ParseError::Plain{at});
  // Parsing resumes behind the dollar sign, so the stored name does not contain it: $limit is kept
  // as limit.
  auto [pos, name] = PARSE(cut(ident(dollar->rest)));
  sql::DefineParamStatement out;
  out.name = std::move(name);
  // The default when no PERMISSIONS clause is read; the setter below replaces it.
  out.permissions = sql::Permission::Full{};
  auto value = [](Input i) { return expression_clause(i, "VALUE"); };
  auto comment = [](Input i) { return comment_clause(i, true); };
  auto permissions = [](Input i) -> Outcome<sql::Permission> {
    auto [at2, head] = PARSE(clause_keyword(i, "PERMISSIONS"));
    (void)head;
    // A param has one permission for everything, unlike a field, which holds a set of four.
    return cut(single_permission(at2));
  };
  ClauseLoop loop{pos, std::nullopt};
  while (loop.take(value, [&](sql::Value v) { out.value = std::move(v); }) ||
         loop.take(comment, [&](sql::Strand s) { out.comment = std::move(s); }) ||
         loop.take(permissions, [&](sql::Permission p) { out.permissions = std::move(p); })) {
  }
  if (loop.fault) return pass(std::move(*loop.fault));
  auto [rest, end] = PARSE(cut(definition_end(loop.pos, "VALUE, PERMISSIONS, or COMMENT")));
  (void)end;
  // The value is still NONE if no VALUE clause was read, so a missing clause and an explicit VALUE
  // NONE are refused alike. NULL is a different alternative and passes.
  if (std::holds_alternative<sql::Value::None>(out.value)) {
    return failure(ParseError::ExpectationHint{loop.pos, "A param requires a VALUE clause to be defined.",
                                               "a VALUE clause"});
  }
  return success(rest, std::move(out));
}

}  // namespace tolvane::syn
