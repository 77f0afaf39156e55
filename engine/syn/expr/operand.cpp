/*
 * Reads one operand: fixed words and multi-part paths first, then a table of value rules, then a
 * path that may continue from the value just read. The table pairs each rule with a test on the
 * start of the text, so that rules which cannot match are passed over. All of this runs inside one
 * nesting level, so nested operands count towards the depth limit.
 */
#include "engine/syn/expr/operand.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/sql/value/value.h"
#include "engine/syn/expr/builtin_name.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/expr/value_gates.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/idiom/idiom.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/literal/range_literal.h"

namespace tolvane::syn {
namespace {

// Order is part of the grammar. Edges and ranges stand before record ids because both can begin
// with one: "person:1..5" has to reach range_value before thing_value could stop after "person:1".
constexpr GatedRule kAlternatives[] = {
    {future_value, chevron_start},
    {cast_value, chevron_start},
    {callable_value, callable_start},
    {gated_geometry_value, any_start},
    {gated_subquery_value, any_start},
    {datetime_value, datetime_start},
    {duration_value, duration_start},
    {uuid_value, uuid_start},
    {number_value, number_start},
    {expression_value, unary_start},
    {object_value, brace_start},
    {array_value, bracket_start},
    {block_value, brace_start},
    {param_value, param_start},
    {regex_value, regex_start},
    {mock_value, mock_start},
    {edges_value, edges_start},
    {range_value, range_start},
    {thing_value, thing_start},
    {strand_value, strand_start},
    {idiom_value, any_start},
};

}  // namespace

Outcome<sql::Value> operand_alternatives(Input in) { return first_that_may_start(in, kAlternatives); }

Outcome<sql::Value> operand(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto r = alt(i, constant_keyword_value, idiom_without_start, operand_alternatives);
    // A value no path can continue is handed on as it is.
    if (!r.has_value() || !can_lead_idiom(r->value)) return r;
    return idiom_from_value_start(std::move(r->value), r->rest);
  });
}

}  // namespace tolvane::syn
