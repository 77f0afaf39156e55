/*
 * Builds list and clause readers out of the shared combinators. Each step passes the unread input
 * to the next, and PARSE returns early with the error of a step that misses. In a function clause
 * a miss before the value is recoverable and lets the loop stop, while a miss in the value is
 * final because of cut.
 */
#include "engine/syn/stmt/list_rules.h"

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/limit.h"
#include "engine/sql/ast/start.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/separator.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

Outcome<sql::Idiom> list_idiom(Input in) { return idiom(in, "a idiom"); }

// required_space, the keyword, required_space: the part of a clause before its cut.
Outcome<Unit> clause_head(Input in, std::string_view keyword) {
  auto [at, space] = PARSE(required_space(in));
  (void)space;
  auto [after, word] = PARSE(tag_no_case(at, keyword));
  (void)word;
  // This second space also turns down a longer word: in " COMMENTS" the tag matches its first
  // seven letters, then the S misses here, still recoverably.
  return required_space(after);
}

Outcome<FunctionOption> function_option(Input in) {
  auto comment = [](Input i) -> Outcome<FunctionOption> {
    auto [at, head] = PARSE(clause_head(i, "COMMENT"));
    (void)head;
    // Without cut, many0 would take a bad value as the end of the loop and leave the whole clause
    // unread instead of reporting the value.
    auto [rest, text] = PARSE(cut(expect_as("a strand", strand_literal(at))));
    return success(rest, FunctionOption{FunctionOption::Comment{std::move(text.value)}});
  };
  auto permissions = [](Input i) -> Outcome<FunctionOption> {
    auto [at, head] = PARSE(clause_head(i, "PERMISSIONS"));
    (void)head;
    auto [rest, perm] = PARSE(cut(single_permission(at)));
    return success(rest, FunctionOption{std::move(perm)});
  };
  // PERMISSIONS is tried from the same position after a recoverable miss of COMMENT; a final
  // failure from a COMMENT value is returned at once.
  return alt(in, comment, permissions);
}

}  // namespace

Outcome<std::vector<sql::Value>> value_list(Input in) { return separated_list1(in, binary_expression, comma_sep); }

Outcome<std::vector<sql::Value>> value_tuple(Input in) {
  auto [after, open] = PARSE(tag(in, "("));
  (void)open;
  auto [at, values] = PARSE(value_list(after));
  auto [rest, close] = PARSE(tag(at, ")"));
  (void)close;
  return success(rest, std::move(values));
}

Outcome<std::vector<sql::Idiom>> idiom_list(Input in) { return separated_list1(in, list_idiom, comma_sep); }

Outcome<std::vector<FunctionOption>> function_clauses(Input in) { return many0(in, function_option); }

Outcome<sql::Limit> spaced_limit_clause(Input in) {
  auto [at, space] = PARSE(required_space(in));
  (void)space;
  return limit_clause(at);
}

Outcome<sql::Start> spaced_start_clause(Input in) {
  auto [at, space] = PARSE(required_space(in));
  (void)space;
  return start_clause(at);
}

}  // namespace tolvane::syn
