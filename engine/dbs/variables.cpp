#include "engine/dbs/variables.h"

#include <algorithm>
#include <utility>

#include "engine/dbs/context.h"

namespace tolvane::dbs {

bool is_protected_variable(std::string_view name) {
  return std::find(kProtectedVariables.begin(), kProtectedVariables.end(), name) != kProtectedVariables.end();
}

Result<void> attach_variables(Context& ctx, std::optional<Variables> vars) {
  if (!vars) return {};
  // The walk stops at the first protected name; what was stored before it goes with the context,
  // which the caller drops on the failure.
  for (auto& [name, value] : *vars) {
    if (is_protected_variable(name)) return fail(err::InvalidParam{name});
    ctx.values_insert(ContextKey::owned(name), ContextValue::owned(std::move(value)));
  }
  return {};
}

}  // namespace tolvane::dbs
