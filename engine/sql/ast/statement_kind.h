// Decoding a statement kind from its variant index (the key encoding writes the index).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/err/result.h"

namespace tolvane::sql {

inline constexpr std::size_t kStatementKindCount = 27;

// The index itself when it names one of the 27 kinds (Value 0 ... Use 26), else the key decoder's
// error "invalid value: integer `N`, expected variant index 0 <= i < 27".
Result<std::size_t> statement_kind_from_index(std::uint64_t index);

}  // namespace tolvane::sql
