// What follows "DEFINE" and its space: the kinds are tried in a fixed order (not the order of the
// DefineStatement variants); the first success is wrapped in its variant, a failure ends the
// choice, and when every kind misses the last kind's error is returned.
#include <utility>

#include "engine/sql/ast/statements/define.h"
#include "engine/syn/define/define_kinds.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"

namespace tolvane::syn {
namespace {

template <class F>
auto wrapped(F rule) {
  return [rule](Input in) -> Outcome<sql::DefineStatement> {
    auto [rest, value] = PARSE(rule(in));
    return success_assigned(rest, sql::DefineStatement{std::move(value)});
  };
}

}  // namespace

Outcome<sql::DefineStatement> define_statement(Input in) {
  return alt(in, wrapped(define_namespace), wrapped(define_database), wrapped(define_function),
             wrapped(define_user), wrapped(define_token), wrapped(define_scope), wrapped(define_param),
             wrapped(define_table), wrapped(define_event), wrapped(define_field), wrapped(define_index),
             wrapped(define_analyzer));
}

}  // namespace tolvane::syn
