// Rendering of a ParseError against the whole text it was raised on: one message line and one or
// two snippets that show the source line with a caret under the position (RenderedError in
// engine/err/rendered_error.h). Runs only once a parse has failed; never fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/err/rendered_error.h"
#include "engine/syn/frame/parse_error.h"

namespace tolvane::syn {

// The parser renders into the error's own types.
using err::Location;
using err::RenderedError;
using err::Snippet;
using err::Truncation;

RenderedError parse_error_render(const ParseError& error, std::string_view whole);

// The snippet of the line `location.line` of `whole` with its caret at `location.column`. Secrets
// of PASSWORD / PASSHASH clauses and token keys on the line are masked (secret_mask.h).
Snippet snippet_new(std::string_view whole, Location location, std::optional<std::string_view> explain);

struct TrimmedLine {
  std::string text;
  Truncation truncation = Truncation::None;
  std::size_t target = 0;
};

// Shows at most 80 characters of `line` around the caret `target` (characters before it): leading
// white space is skipped up to the caret, trailing white space dropped; a caret at 51 or more cuts
// the start so that 10 characters stay before it; a text longer than 80 keeps its first 77
// characters (74 when the start was cut).
TrimmedLine snippet_line_trim(std::string_view line, std::size_t target);

// The message texts of the conversion errors.
std::string_view int_error_text(IntErrorKind kind);
std::string_view float_error_text(FloatErrorKind kind);

}  // namespace tolvane::syn
