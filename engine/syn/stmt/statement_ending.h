// Whether a statement may end here: after required space one of three keywords supplied by the
// caller (THEN, ELSE, END inside IF/ELSE), or after optional space the end of the text or one of
// ";" "," "}" ")" "]". Used as a look-ahead by rules that must not take a longer word.
#pragma once

#include <string_view>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// optional_space, then the end of the input or one of ";" "," "}" ")" "]" (consumed); else a
// recoverable Plain after the space.
Outcome<Unit> statement_ending_punctuation(Input in);

// required_space + a, required_space + b, required_space + c (tag_no_case, prefix only), then the
// punctuation; when all miss, the punctuation's error. Consumes what matched.
Outcome<Unit> statement_ending(Input in, std::string_view a, std::string_view b, std::string_view c);

// statement_ending with "THEN", "ELSE", "END" as a look-ahead: on success the input is returned
// unconsumed; otherwise its error unchanged.
Outcome<Unit> statement_ending_ahead(Input in);

}  // namespace tolvane::syn
