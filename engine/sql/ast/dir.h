// Dir: the direction of a graph step or an edge lookup.
#pragma once

#include <cstdint>

namespace tolvane::sql {

enum class Dir : std::uint8_t { In, Out, Both };

}  // namespace tolvane::sql
