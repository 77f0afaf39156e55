// The fuzzy matcher shared by the "~" operators and string::similarity::fuzzy: a local alignment
// of a pattern in a text with fixed scores (16 a matched character, less 2 when the two differ in
// ASCII case; gaps cost 3 to open and 1 to extend; bonuses at the head of the text (doubled) or
// of a word 8, after a break 7, at a camel-case step 6, for a consecutive match at least 4).
// Pure function; its working buffers are held per thread, so calls on any thread run at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::util {

// The best score of `pattern` in `text`, or none when the pattern is empty or is not a
// subsequence of the text (ASCII letters compared without case, every other character exactly).
// A match spread over a long text can score 0 or less.
std::optional<std::int64_t> fuzzy_match(std::string_view text, std::string_view pattern);

}  // namespace tolvane::util
