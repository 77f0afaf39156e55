// Single characters, decoded from UTF-8.
#pragma once

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Any one character; on empty input a recoverable Plain.
Outcome<char32_t> any_char(Input in);
// The given character; a mismatch or empty input is a recoverable Plain at the input.
Outcome<char32_t> expect_char(Input in, char32_t c);

}  // namespace tolvane::syn
