#include "engine/syn/expr/binary_expression.h"

#include <utility>
#include <variant>

#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/value/value.h"
#include "engine/syn/expr/precedence.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/grammar.h"

namespace tolvane::syn {

sql::Value combine_binary(sql::Value left, sql::Operator op, sql::Value right) {
  if (auto* expr = std::get_if<Box<sql::Expression>>(&right.variant())) {
    sql::Expression inner = std::move(**expr);
    return sql::Value(merge_by_precedence(std::move(inner), std::move(left), std::move(op)));
  }
  return sql::Value(sql::Expression(sql::Expression::Binary{std::move(left), std::move(op), std::move(right)}));
}

Outcome<sql::Value> binary_expression(Input in) {
  // Most operands stand alone: their outcome is handed on as it is, without moving the value out.
  auto operand_outcome = operand(in);
  if (!operand_outcome.has_value()) return operand_outcome;
  auto op = binary_operator(operand_outcome->rest);
  if (!op.has_value()) {
    if (op.error().is_failure()) return pass(std::move(op).error());
    return operand_outcome;  // the space the operator rule read is given back
  }
  sql::Value left = std::move(operand_outcome->value);
  // Each operator holds a level until its right-hand side is read, which bounds the recursion.
  return with_depth(op->rest, [&](Input i) -> Outcome<sql::Value> {
    auto [rest, right] = PARSE(cut(binary_expression(i)));
    return success(rest, combine_binary(std::move(left), std::move(op->value), std::move(right)));
  });
}

}  // namespace tolvane::syn
