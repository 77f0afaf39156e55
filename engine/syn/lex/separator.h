// Separators: commas inside lists and semicolons between statements, with white space and comments
// allowed on both sides.
#pragma once

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// optional_space, ",", optional_space; no comma: recoverable Plain after the first optional_space.
Outcome<Unit> comma_sep(Input in);
// comma_sep, else required_space from the same input (the actions of a permission clause).
Outcome<Unit> comma_or_space(Input in);
// optional_space, then one or more ";" each followed by optional_space: ";;;" and "; ;" are both
// one separator. No ";": recoverable Plain after the first optional_space.
Outcome<Unit> statement_separator(Input in);

}  // namespace tolvane::syn
