// Expression: Unary {o, v} or Binary {l, o, r}, in this order.
#pragma once

#include <variant>

#include "engine/sql/ast/operator.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

namespace arms::expression {
struct Unary {
  Operator o;
  Value v;
  bool operator==(const Unary&) const = default;
};
struct Binary {
  Value l;
  Operator o;
  Value r;
  bool operator==(const Binary&) const = default;
};
}  // namespace arms::expression

struct Expression : std::variant<arms::expression::Unary, arms::expression::Binary> {
  using Unary = arms::expression::Unary;
  using Binary = arms::expression::Binary;
  using variant::variant;
  bool operator==(const Expression&) const = default;
};

}  // namespace tolvane::sql
