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
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/literal/range_literal.h"

namespace tolvane::syn {
namespace {

Outcome<sql::Value> select_source_first(Input in) {
  return alt(in, expression_value, constant_keyword_value, idiom_without_start, future_value, cast_value,
             callable_value, geometry_value, subquery_value, datetime_value, duration_value, uuid_value);
}

Outcome<sql::Value> select_source_last(Input in) {
  return alt(in, number_value, object_value, array_value, block_value, param_value, regex_value, mock_value,
             edges_value, range_value, thing_value, table_value, strand_value);
}

}  // namespace

Outcome<sql::Value> select_from_target(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto [after_source, source] = PARSE(alt(i, select_source_first, select_source_last));
    auto [after_value, value] = PARSE(idiom_from_value_start(std::move(source), after_source));
    auto op = binary_operator(after_value);
    if (!op.has_value()) {
      if (op.error().is_failure()) return pass(std::move(op).error());
      return success(after_value, std::move(value));
    }
    // A table compared or combined with something is a field of the record.
    if (auto* table = std::get_if<sql::Table>(&value.variant())) {
      value = sql::Value(sql::idiom_from_name(std::move(table->value)));
    }
    auto [rest, right] = PARSE(cut(binary_expression(op->rest)));
    return success(rest, combine_binary(std::move(value), std::move(op->value), std::move(right)));
  });
}

}  // namespace tolvane::syn
