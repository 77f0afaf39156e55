// Bracket delimiters. An opener reads its character exactly at the input (no white space before)
// and then optional_space; its value is the input at the opening character, kept so that a missing
// closer can point back at it (close_delimiter in combinators.h). A closer reads optional_space
// and then its character; its value is the input at the closing character.
#pragma once

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<Input> open_paren(Input in);
Outcome<Input> open_brace(Input in);
Outcome<Input> open_bracket(Input in);

// A miss is a recoverable Plain after the white space skipped.
Outcome<Input> close_paren(Input in);
Outcome<Input> close_brace(Input in);
Outcome<Input> close_bracket(Input in);

}  // namespace tolvane::syn
