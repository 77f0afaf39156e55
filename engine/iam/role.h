// Role: what an actor may do, in this fixed order.
#pragma once

#include <cstdint>

namespace tolvane::iam {

enum class Role : std::uint8_t { Viewer, Editor, Owner };

}  // namespace tolvane::iam
