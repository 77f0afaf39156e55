// The frame of every parse entry (entries.h): reset the thread's parse state, refuse blank text,
// run one rule over the whole text, and turn its error or its leftover into an engine error.
#pragma once

#include <string_view>
#include <utility>

#include "engine/err/result.h"
#include "engine/syn/frame/outcome.h"
#include "engine/syn/frame/render.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/lex/chars.h"

namespace tolvane::syn {

// What text left after the rule becomes: the query entry's semicolon hint, or QueryRemaining.
enum class Leftover : std::uint8_t { SemicolonHint, Remaining };

inline constexpr std::string_view kSemicolonHint = "perhaps missing a semicolon on the previous statement?";
inline constexpr std::string_view kQueryToEnd = "query to end";

template <class T, class F>
Result<T> parse_to_end(std::string_view text, Leftover leftover, F&& rule) {
  ParseSession session(text);  // resets the depth counter before anything else
  if (is_blank(text)) return fail(err::QueryEmpty{});
  auto r = rule(Input(text));
  if (!r.has_value()) return fail(err::InvalidQuery{parse_error_render(r.error().error, text)});
  if (!r->rest.empty()) {
    if (leftover == Leftover::Remaining) return fail(err::QueryRemaining{});
    const ParseError e = ParseError::ExpectationHint{r->rest, kSemicolonHint, kQueryToEnd};
    return fail(err::InvalidQuery{parse_error_render(e, text)});
  }
  return T(std::move(r->value));
}

}  // namespace tolvane::syn
