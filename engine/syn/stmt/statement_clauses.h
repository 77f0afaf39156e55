// The clauses of the data statements and the pieces they share. Each clause rule starts at its own
// keyword; `spaced` puts the white space a clause needs in front of it, and a caller treats a
// recoverable miss of a spaced clause as "clause absent".
//
//   field_list      VALUE expr [AS idiom]  |  * | expr [AS idiom] {, ...}
//   where_clause    WHERE expr                      (expression under cut)
//   data_clause     SET a = 1, ... | UNSET a, ... | PATCH / MERGE / REPLACE / CONTENT expr
//   output_clause   RETURN NONE | NULL | DIFF | AFTER | BEFORE | projection
//   timeout_clause  TIMEOUT 5s
//   split_clause    SPLIT [ON] a, b        group_clause (after GROUP ) ALL | [BY] a, b
//   order_clause    ORDER [BY] RAND() | a [COLLATE] [NUMERIC] [ASC|DESC], ...
//   fetch_clause    FETCH a, b             version_clause  VERSION d'...'
//   explain_clause  EXPLAIN [FULL]         with_clause     WITH NOINDEX | INDEX a, b
#pragma once

#include <vector>

#include "engine/sql/ast/cond.h"
#include "engine/sql/ast/data.h"
#include "engine/sql/ast/explain.h"
#include "engine/sql/ast/fetch.h"
#include "engine/sql/ast/field.h"
#include "engine/sql/ast/group.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/ast/split.h"
#include "engine/sql/ast/timeout.h"
#include "engine/sql/ast/version.h"
#include "engine/sql/ast/with.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {

// required_space, then `rule`.
template <class F>
rule_outcome_t<F> spaced(Input in, F&& rule) {
  auto [rest, space] = PARSE(required_space(in));
  (void)space;
  return rule(rest);
}

// `rule` behind required white space, optional: a recoverable miss anywhere leaves the value absent
// and the input where it was; a failure passes.
template <class F>
Outcome<std::optional<rule_value_t<F>>> opt_spaced(Input in, F&& rule) {
  auto r = spaced(in, rule);
  if (r.has_value()) return Success<std::optional<rule_value_t<F>>>{r->rest, std::move(r->value)};
  if (r.error().is_failure()) return pass(std::move(r).error());
  return Success<std::optional<rule_value_t<F>>>{in, std::nullopt};
}

// `keyword` without regard to case (nothing after it examined); and the same with the white space
// after it.
Outcome<Unit> word(Input in, std::string_view keyword);
Outcome<Unit> word_spaced(Input in, std::string_view keyword);

// required_space and `keyword` as a whole word: whether it was there (consumed) or not (nothing
// consumed).
Success<bool> opt_keyword(Input in, std::string_view keyword);

Outcome<sql::Field> select_field(Input in);
Outcome<sql::Fields> field_list(Input in);
Outcome<sql::Cond> where_clause(Input in);
Outcome<sql::Timeout> timeout_clause(Input in);
Outcome<sql::Output> output_clause(Input in);
Outcome<sql::Assignment> assignment(Input in);
Outcome<sql::Data> data_clause(Input in);
Outcome<sql::Splits> split_clause(Input in);
// What follows "GROUP" and its space.
Outcome<sql::Groups> group_clause(Input in);
// "GROUP", required space, then group_clause under cut.
Outcome<sql::Groups> group_keyword_clause(Input in);
Outcome<sql::Order> order_item(Input in);
Outcome<sql::Orders> order_clause(Input in);
Outcome<sql::Fetchs> fetch_clause(Input in);
Outcome<sql::Version> version_clause(Input in);
Outcome<sql::Explain> explain_clause(Input in);
Outcome<sql::With> with_clause(Input in);

}  // namespace tolvane::syn
