// Pieces shared by the definition grammars: the leading "space KEYWORD space" of a clause, the
// COMMENT and CHANGEFEED clauses, the permission rules, the ON [TABLE] table tail, the level after
// ON, and the statement-end check every definition ends with (tested, never consumed).
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// required_space, `keyword` (any case, as a prefix), required_space; every miss recoverable.
Outcome<Unit> clause_keyword(Input in, std::string_view keyword);

// A COMMENT clause with its leading space. Once "COMMENT" and its space are read, `committed`
// decides whether a missing text is a failure ("a strand") or a recoverable miss of the clause.
Outcome<sql::Strand> comment_clause(Input in, bool committed);

// "CHANGEFEED", required_space, then a duration under cut.
Outcome<sql::Duration> changefeed_clause(Input in);

// "PERMISSIONS", required_space, then NONE, FULL or FOR rules under cut; actions no rule names get
// `fallback`.
Outcome<sql::Permissions> permissions_clause(Input in, const sql::Permission& fallback);

// required_space, "ON" (else the failure "ON" there), an optional required_space + "TABLE",
// required_space, then the table identifier under cut. `committed` puts the two spaces under cut
// as well (the DEFINE forms); the REMOVE forms leave a missing space recoverable.
Outcome<sql::Ident> on_table(Input in, bool committed);

// NAMESPACE/DATABASE/ROOT/NS/DB/KV; a miss names "a base, one of NAMESPACE, DATABASE, ROOT or KV".
Outcome<sql::Base> base_clause(Input in);
// base_clause, else "SCOPE", required_space and an identifier under cut.
Outcome<sql::Base> base_or_scope(Input in);

// The clause loop of a definition: clauses in any order, each any number of times. Written as
//   ClauseLoop loop{in};
//   while (loop.take(rule_a, apply_a) || loop.take(rule_b, apply_b)) {}
//   if (loop.fault) return pass(std::move(*loop.fault));
// so that after each clause the alternatives are tried again from the first; the first clause
// that misses recoverably everywhere ends the loop before its leading space.
struct ClauseLoop {
  Input pos;
  std::optional<Fault> fault;

  template <class F, class A>
  bool take(F&& rule, A&& apply) {
    if (fault) return false;
    auto r = rule(pos);
    if (r.has_value()) {
      apply(std::move(r->value));
      pos = r->rest;
      return true;
    }
    if (r.error().is_failure()) fault = std::move(r).error();
    return false;
  }
};

// The statement-end look-ahead, its error naming `expected`; the severity is kept.
Outcome<Unit> definition_end(Input in, std::string_view expected);

}  // namespace tolvane::syn
