// Runs of identifier characters: the ASCII letters, digits and "_". Plain identifiers (table, field
// and parameter names written without quotes), the words of custom function paths and the first
// part of built-in function names are such runs; any other character, non-ASCII ones included,
// ends a run.
#pragma once

#include <string_view>

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// The longest run at the start of the input (at least one character); none: recoverable Plain at
// the input.
Outcome<std::string_view> word_chars(Input in);
// The same scanner under the name the identifier rules use.
inline Outcome<std::string_view> ident_chars1(Input in) { return word_chars(in); }

// Runs of word_chars joined by `separator` (byte for byte): the whole text from the first word to
// the end of the last, separators included. A separator not followed by a word is left in the rest:
// "a::b::" gives "a::b" and leaves "::".
Outcome<std::string_view> name_path(Input in, std::string_view separator);

}  // namespace tolvane::syn
