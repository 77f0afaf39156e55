// Fuzzy matching of a pattern near an expected place in a text: an exact match there, else the
// bitap search for the best match within the threshold, weighing errors against distance.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <expected>

#include "engine/sql/patch/text_patch.h"
#include "engine/sql/patch/unicode_text.h"

namespace tolvane::sql::text_patch_detail {

// The longest pattern the bitap search takes (the bits of its masks).
inline constexpr Index kMatchMaxBits = 32;

// Where `pattern` best matches `text` near `loc`, -1 when nowhere good enough; a pattern longer
// than kMatchMaxBits fails with kPatternTooLong.
std::expected<Index, TextPatchError> match_main(const Text& text, const Text& pattern, Index loc);

}  // namespace tolvane::sql::text_patch_detail
