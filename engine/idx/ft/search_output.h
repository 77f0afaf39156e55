// The values the search functions give, built from what the full-text index found:
//   analyze_output    the tokens' texts, in token order, repeats kept
//   highlight_output  every text of the record's indexed field with the prefix before and the
//                     suffix after each recorded occurrence; NONE, one text, or an array
//   offsets_output    {"<text number>": [{"s": start, "e": end}, ...]} by start; NONE when empty
// Positions count characters of the text as it was before any insertion. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/err/result.h"
#include "engine/idx/ft/analyzer/tokens.h"
#include "engine/idx/ft/highlight_state.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

Result<sql::Value> analyze_output(Tokens tokens);

Result<sql::Value> highlight_output(HighlightState state);

// Inserts `insert` at `position` moved by `shift` (the characters already inserted), then grows
// shift and length by it; a place past the end is HighlightError "position overflow: ".
Result<void> highlight_insert(std::u32string& text, std::uint32_t& shift, std::uint32_t& length,
                              std::uint32_t position, std::u32string_view insert);

// The recorded occurrences as search::offsets shows them.
sql::Value offsets_output(const HighlightState& state);

}  // namespace tolvane::idx
