// What follows "DEFINE" and its space: the kinds are tried in a fixed order (not the order of the
// DefineStatement variants); the first success is wrapped in its variant, a failure ends the
// choice, and when every kind misses the last kind's error is returned.
#include <utility>

#include "engine/sql/statements/define.h"
#include "engine/syn/combinators.h"
#include "engine/syn/define_kinds.h"
#include "engine/syn/grammar.h"
#include "engine/syn/keyword.h"
#include "engine/syn/space.h"

namespace tolvane::syn {
namespace {

template <class F>
auto wrapped(F rule) {
  return [rule](Input in) -> Outcome<sql::DefineStatement> {
    auto [rest, value] = PARSE(rule(in));
    return success_assigned(rest, sql::DefineStatement{std::move(value)});
  };
}

// A kind whose clauses are not read yet: its keyword and space make the statement end with a
// failure naming it, so the text is never taken for something else.
auto pending_kind(std::string_view keyword, std::string_view message) {
  return [keyword, message](Input in) -> Outcome<sql::DefineStatement> {
    auto [after, kw] = PARSE(tag_no_case(in, keyword));
    (void)kw;
    auto [at, space] = PARSE(required_space(after));
    (void)space;
    return failure(ParseError::Hint{in, message});
  };
}

}  // namespace

Outcome<sql::DefineStatement> define_statement(Input in) {
  return alt(in, wrapped(define_namespace), wrapped(define_database),
             pending_kind("FUNCTION", "DEFINE FUNCTION is not parsed yet"),
             wrapped(define_user),
             wrapped(define_token),
             wrapped(define_scope), wrapped(define_param), wrapped(define_table),
             wrapped(define_event), wrapped(define_field), pending_kind("INDEX", "DEFINE INDEX is not parsed yet"),
             wrapped(define_analyzer));
}

}  // namespace tolvane::syn
