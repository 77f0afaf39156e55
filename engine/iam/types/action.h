// Action: what an actor asks to do to a resource, View or Edit, in this order.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::iam {

enum class Action : std::uint8_t { View, Edit };

// "View" or "Edit".
std::string_view name(Action action);

}  // namespace tolvane::iam
