// One SELECT source. A plain name is a table here; NONE, NULL, true and false count only as whole
// words, so "nullable" is the table of that name.
#include <utility>
#include <variant>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idiom_paths.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/value/table.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/binary_expression.h"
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

// The order of the rows matters, since the first rule that matches gives the source. table_value
// stands near the end because a bare name can also begin a longer form: tried earlier, it would
// take person out of "person:1" and leave the rest unread. The second column is a start test that
// spares a rule from being run on input it cannot begin with.
constexpr GatedRule kSources[] = {
    {expression_value, unary_start},
    {constant_keyword_value, any_start},
    {idiom_without_start, any_start},
    {future_value, chevron_start},
    {cast_value, chevron_start},
    {callable_value, callable_start},
    {gated_geometry_value, any_start},
    {gated_subquery_value, any_start},
    {datetime_value, datetime_start},
    {duration_value, duration_start},
    {uuid_value, uuid_start},
    {number_value, number_start},
    {object_value, brace_start},
    {array_value, bracket_start},
    {block_value, brace_start},
    {param_value, param_start},
    {regex_value, regex_start},
    {mock_value, mock_start},
    {edges_value, edges_start},
    {range_value, range_start},
    {thing_value, thing_start},
    {table_value, table_start},
    {strand_value, any_start},
};

Outcome<sql::Value> select_source(Input in) { return first_that_may_start(in, kSources); }

}  // namespace

Outcome<sql::Value> select_from_target(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto [after_source, source] = PARSE(select_source(i));
    // Path parts that follow the source are joined to it before an operator is looked for, so the
    // operator applies to the whole path.
    auto [after_value, value] = PARSE(idiom_from_value_start(std::move(source), after_source));
    auto op = binary_operator(after_value);
    if (!op.has_value()) {
      if (op.error().is_failure()) return pass(std::move(op).error());
      // Having no operator is the common case. Returning after_value gives back space the operator
      // rule may have skipped, which the next clause needs: in "person WHERE" the space before
      // WHERE is required.
      return success(after_value, std::move(value));
    }
    // A table compared or combined with something is a field of the record.
    if (auto* table = std::get_if<sql::Table>(&value.variant())) {
      // The new value is complete before it is assigned, so the name can be moved out of the table
      // that the assignment replaces; table must not be used after this line.
      value = sql::Value(sql::idiom_from_name(std::move(table->value)));
    }
    // Once an operator has been read its right side is required, so a miss there is final and does
    // not fall back to the plain source.
    auto [rest, right] = PARSE(cut(binary_expression(op->rest)));
    return success(rest, combine_binary(std::move(value), std::move(op->value), std::move(right)));
  });
}

}  // namespace tolvane::syn
