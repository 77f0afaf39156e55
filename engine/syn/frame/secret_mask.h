// Keeps secrets out of rendered parse errors. A parse error shows its source line; when that line
// holds the value of a PASSWORD or PASSHASH clause (DEFINE USER) or the signing key of a token
// definition (the VALUE clause of DEFINE TOKEN), the value is shown as "***".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::syn {

struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;  // exclusive
};

// The spans of `whole` that hold a secret, in text order and not overlapping: the contents of the
// quoted text after PASSWORD or PASSHASH, and after VALUE between DEFINE TOKEN and the end of that
// statement (";" or "}"); keywords in any letter case, not inside a longer word, and outside
// quoted texts, quoted names and comments, white space and comments allowed between keywords (so
// a text that holds "DEFINE TOKEN" opens no token definition); to its closing quote or the end of the
// text; and, when no quote follows, the unquoted word there if the error at `error_offset` points
// into it (a secret written without quotes).
std::vector<ByteSpan> secret_spans(std::string_view whole, std::size_t error_offset);

struct MaskedLine {
  std::string text;
  std::size_t target = 0;  // characters before the caret in `text`
};

// `line` (starting at byte `line_start` of the whole text) with every part inside `spans` replaced
// by "***", and the caret position `target` (in characters of `line`) moved to match; a caret
// inside a secret moves to the start of its mask.
MaskedLine mask_line(std::string_view line, std::size_t line_start, std::size_t target,
                     const std::vector<ByteSpan>& spans);

}  // namespace tolvane::syn
