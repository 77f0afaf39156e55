#include "engine/syn/expr/precedence.h"

#include <utility>
#include <variant>

#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/operator.h"
#include "engine/sql/value/value.h"

namespace tolvane::syn {

std::uint8_t operator_precedence(const sql::Operator& op) {
  using Op = sql::Operator;
  if (std::holds_alternative<Op::Or>(op)) return 1;
  if (std::holds_alternative<Op::And>(op)) return 2;
  if (std::holds_alternative<Op::Tco>(op)) return 3;
  if (std::holds_alternative<Op::Nco>(op)) return 4;
  if (std::holds_alternative<Op::Add>(op) || std::holds_alternative<Op::Sub>(op)) return 6;
  // Multiplication and division bind equally, so that they group to the left: 7 * 3 / 2 is 10.
  if (std::holds_alternative<Op::Mul>(op) || std::holds_alternative<Op::Div>(op)) return 8;
  // A power binds tighter than either: 2 * 3 ** 2 is 18 and 1 + 2 ** 3 is 9.
  if (std::holds_alternative<Op::Pow>(op)) return 10;
  return 5;
}

namespace {

// Whether `op` read before `found` leaves `found` whole as its right side: a looser operator
// does, and so does a power before a power, since powers group to the right (2 ** 3 ** 2 is 512).
bool precedence_keeps_right_whole(const sql::Operator& op, const sql::Operator& found) {
  const std::uint8_t a = operator_precedence(op);
  const std::uint8_t b = operator_precedence(found);
  if (a != b) return a < b;
  return std::holds_alternative<sql::Operator::Pow>(op) && std::holds_alternative<sql::Operator::Pow>(found);
}

}  // namespace

sql::Expression merge_by_precedence(sql::Expression right, sql::Value left, sql::Operator op) {
  // Walk down the chain of left slots where the new operator binds at least as tightly; the
  // chain is as long as the expression's operators, which the nesting limit bounds, but a loop
  // keeps the stack flat all the same.
  auto* binary = std::get_if<sql::Expression::Binary>(&right);
  if (binary == nullptr || precedence_keeps_right_whole(op, binary->o)) {
    return sql::Expression::Binary{std::move(left), std::move(op), sql::Value(std::move(right))};
  }
  sql::Expression::Binary* slot_owner = binary;
  for (;;) {
    auto* inner_box = std::get_if<Box<sql::Expression>>(&slot_owner->l.variant());
    if (inner_box == nullptr) break;
    sql::Expression& inner = **inner_box;
    auto* inner_binary = std::get_if<sql::Expression::Binary>(&inner);
    if (inner_binary == nullptr || precedence_keeps_right_whole(op, inner_binary->o)) {
      // The inner expression stays whole as the right side of the new node.
      sql::Expression moved = std::move(inner);
      slot_owner->l = sql::Value(sql::Expression::Binary{std::move(left), std::move(op), sql::Value(std::move(moved))});
      return right;
    }
    slot_owner = inner_binary;
  }
  sql::Value old_left = std::move(slot_owner->l);
  slot_owner->l = sql::Value(sql::Expression::Binary{std::move(left), std::move(op), std::move(old_left)});
  return right;
}

}  // namespace tolvane::syn
