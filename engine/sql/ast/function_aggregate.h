// The call the GROUP stage runs for an aggregate field: the same built-in with the group's
// gathered values `x` in place of its first argument, or as its only argument when it has none;
// further arguments are kept. Only built-in calls are ever folded; other kinds come back as they
// are.
#pragma once

#include <utility>

#include "engine/sql/ast/function.h"

namespace tolvane::sql {

inline Function function_aggregate(const Function& call, Value x) {
  const auto* normal = std::get_if<Function::Normal>(&call);
  if (normal == nullptr) return call;
  Function::Normal folded{normal->name, normal->args};
  if (folded.args.empty()) {
    folded.args.push_back(std::move(x));
  } else {
    folded.args.front() = std::move(x);
  }
  return Function(std::move(folded));
}

}  // namespace tolvane::sql
