// One target of CREATE, UPDATE and DELETE: no keywords, numbers, texts, objects, arrays, UUIDs,
// geometries, casts, regular expressions, unary expressions or one-part paths; a plain name is a
// table.
#include <utility>

#include "engine/sql/value/value.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/expr/operand.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/expr/value_gates.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/literal/range_literal.h"

namespace tolvane::syn {
namespace {

constexpr GatedRule kTargets[] = {
    {idiom_without_start, any_start}, {callable_value, callable_start}, {gated_subquery_value, any_start},
    {datetime_value, datetime_start}, {duration_value, duration_start}, {future_value, chevron_start},
    {block_value, brace_start},       {param_value, param_start},       {mock_value, mock_start},
    {edges_value, edges_start},       {range_value, range_start},       {thing_value, thing_start},
    {table_value, any_start},
};

}  // namespace

Outcome<sql::Value> statement_target(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto [rest, value] = PARSE(first_that_may_start(i, kTargets));
    return idiom_from_value_start(std::move(value), rest);
  });
}

}  // namespace tolvane::syn
