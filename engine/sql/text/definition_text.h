// The redacted text of one stored definition (secrets written as '[REDACTED]'), written from the
// definition where it lies: INFO lists every definition so, and a copy of a large one (a
// parameter's value, a function's body) would be held once more for each text.
#pragma once

#include <expected>
#include <string>

#include "engine/sql/text/fmt.h"

namespace tolvane::sql {

// Instantiated for every kind of DefineStatement (engine/sql/ast/statements/define.h).
template <class D>
std::expected<std::string, FmtError> definition_redacted_text(const D& definition);

}  // namespace tolvane::sql
