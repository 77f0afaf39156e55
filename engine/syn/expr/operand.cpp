#include "engine/syn/expr/operand.h"

#include <utility>

#include "engine/sql/value/value.h"
#include "engine/syn/expr/call_value.h"
#include "engine/syn/expr/value_alternatives.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/literal/range_literal.h"

namespace tolvane::syn {
namespace {

// Future to number, then the rest; split in two so no one alt() call grows too long.
Outcome<sql::Value> operand_alternatives_first(Input in) {
  return alt(in, future_value, cast_value, callable_value, geometry_value, subquery_value, datetime_value,
             duration_value, uuid_value, number_value);
}

Outcome<sql::Value> operand_alternatives_last(Input in) {
  return alt(in, expression_value, object_value, array_value, block_value, param_value, regex_value,
             mock_value, edges_value, range_value, thing_value, strand_value, idiom_value);
}

}  // namespace

Outcome<sql::Value> operand_alternatives(Input in) {
  return alt(in, operand_alternatives_first, operand_alternatives_last);
}

Outcome<sql::Value> operand(Input in) {
  return with_depth(in, [](Input i) -> Outcome<sql::Value> {
    auto [rest, value] = PARSE(alt(i, constant_keyword_value, idiom_without_start, operand_alternatives));
    return idiom_from_value_start(std::move(value), rest);
  });
}

}  // namespace tolvane::syn
