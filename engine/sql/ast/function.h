// Function: a call, Normal (a built-in by name), Custom (a defined function by name) or Script (an
// embedded script), each with its argument values, in this order.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/sql/ast/script.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

namespace arms::function {
struct Normal {
  std::string name;
  std::vector<Value> args;
  bool operator==(const Normal&) const = default;
};
struct Custom {
  std::string name;
  std::vector<Value> args;
  bool operator==(const Custom&) const = default;
};
struct Script {
  ::tolvane::sql::Script source;
  std::vector<Value> args;
  bool operator==(const Script&) const = default;
};
}  // namespace arms::function

struct Function
    : std::variant<arms::function::Normal, arms::function::Custom, arms::function::Script> {
  using Normal = arms::function::Normal;
  using Custom = arms::function::Custom;
  using Script = arms::function::Script;
  using variant::variant;
  bool operator==(const Function&) const = default;
};

}  // namespace tolvane::sql
