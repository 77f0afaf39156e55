// The nesting bound on JSON text that comes from outside the process (token headers and claims,
// the app's bridge requests): one flat scan over the text, before any parser or walk that
// recurses over arrays and objects sees it, so hostile nesting is refused instead of exhausting
// the stack. Brackets inside strings (escapes included) do not count; whether the text is JSON at
// all is left to the parser that follows, but for one byte: the JSON library reads a NUL as the end
// of its text, so a value followed by a NUL and anything at all would pass as that value alone.
// JSON holds no NUL byte anywhere (inside a string a control character is escaped): text from
// outside is refused where it holds one.
// Threads: plain functions over the caller's text.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane::sql {

// How deeply arrays and objects read from outside may nest: 128 open at once.
inline constexpr std::size_t kOutsideJsonMaxDepth = 128;

// Whether no point of `text` lies inside more than `max_depth` open arrays and objects.
constexpr bool json_nesting_within(std::string_view text, std::size_t max_depth = kOutsideJsonMaxDepth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// Whether `text` holds no NUL byte, as JSON text never does.
constexpr bool json_free_of_nul(std::string_view text) { return text.find('\0') == std::string_view::npos; }

}  // namespace tolvane::sql
