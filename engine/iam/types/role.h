// Role: what an actor may do at its level, Viewer, Editor or Owner, in this fixed order (stored
// user definitions and the serialised forms depend on it). Reading roles from names is in
// role_names.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::iam {

enum class Role : std::uint8_t { Viewer, Editor, Owner };

// "Viewer", "Editor" or "Owner".
std::string_view name(Role role);

}  // namespace tolvane::iam
