// The uuid text the engine reads: 36 characters of 8-4-4-4-12 hexadecimal digits, any letter case,
// with a version digit (the third group's first) of 1 to 8, or the nil uuid (all zeros):
//
//   e2b1ad24-4bd6-4bd6-9fd4-c1a48d3a4a11
//   00000000-0000-0000-0000-000000000000
//
// The query parser reads its uuid literals with it, and the text display asks it whether a quoted
// text would read back as a uuid. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "engine/sql/value/uuid.h"

namespace tolvane::sql {

inline constexpr std::size_t kUuidTextLength = 36;

// The uuid the first kUuidTextLength bytes of `text` spell; a miss answers the byte offset of the
// element that does not match (the start of a digit group that is too short).
std::expected<Uuid, std::size_t> read_uuid_text(std::string_view text);

// The whole text is one uuid text.
bool is_uuid_text(std::string_view text);

}  // namespace tolvane::sql
