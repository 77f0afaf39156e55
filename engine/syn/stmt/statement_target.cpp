// One target of CREATE, UPDATE and DELETE: no keywords, numbers, texts, objects, arrays, UUIDs,
// geometries, casts, regular expressions, unary expressions or one-part paths; a plain name is a
// table.
#include <utility>

#include "engine/sql/value/value.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/expr/operand.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/literal/range_literal.h"

namespace tolvane::syn {

Outcome<sql::Value> statement_target(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto [rest, value] =
        PARSE(alt(i, idiom_without_start, callable_value, subquery_value, datetime_value, duration_value, future_value,
                  block_value, param_value, mock_value, edges_value, range_value, thing_value, table_value));
    return idiom_from_value_start(std::move(value), rest);
  });
}

}  // namespace tolvane::syn
