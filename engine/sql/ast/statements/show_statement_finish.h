// The last step of the value serialiser for a SHOW statement: the record from its collected fields.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/err/result.h"
#include "engine/sql/ast/statements/show.h"

namespace tolvane::sql {

// The ShowStatement of the collected "table", "since" and "limit"; "since" is required: without it
// Encode with "`ShowStatement` missing required field(s)" (what was supplied is released).
Result<ShowStatement> show_statement_finish(std::optional<Table> table, std::optional<ShowSince> since,
                                            std::optional<std::uint32_t> limit);

}  // namespace tolvane::sql
