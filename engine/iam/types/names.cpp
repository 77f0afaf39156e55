// The fixed names of roles, actions and resource kinds.
#include <array>

#include "engine/iam/types/action.h"
#include "engine/iam/types/resource.h"
#include "engine/iam/types/role.h"

namespace tolvane::iam {

namespace {

constexpr std::array<std::string_view, 3> kRoleNames = {"Viewer", "Editor", "Owner"};
constexpr std::array<std::string_view, 2> kActionNames = {"View", "Edit"};
constexpr std::array<std::string_view, kResourceKindCount> kKindNames = {
    "Any",      "Namespace", "Database", "Scope", "Table", "Document", "Option", "Function",
    "Analyzer", "Parameter", "Model",    "Event", "Field", "Index",    "Actor",
};

// An enumerator outside the declared range (only a cast can make one) reads as empty text.
template <class E, std::size_t N>
std::string_view lookup(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : std::string_view{};
}

}  // namespace

std::string_view name(Role role) { return lookup(kRoleNames, role); }
std::string_view name(Action action) { return lookup(kActionNames, action); }
std::string_view name(ResourceKind kind) { return lookup(kKindNames, kind); }

}  // namespace tolvane::iam
