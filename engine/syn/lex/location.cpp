/*
 * Turns a position, given as a view into the parsed text, into a line and column, and a line
 * number back into its text. Both directions walk the text with each_line, which splits it by
 * line_break_len, so they agree on where lines begin.
 */
#include "engine/syn/lex/location.h"

#include <algorithm>
#include <cstdint>

#include "engine/syn/lex/chars.h"

namespace tolvane::syn {
namespace {

// Calls `visit(line_no, start, text_len, break_len)` for each line until it returns true.
template <class F>
bool each_line(std::string_view whole, F&& visit) {
  std::size_t start = 0;
  std::uint64_t line = 1;
  while (start < whole.size()) {
    std::size_t i = start;
    std::size_t brk = 0;
    while (i < whole.size() && (brk = line_break_len(whole, i)) == 0) ++i;
    if (visit(line, start, i - start, brk)) return true;
    start = i + brk;
    ++line;
  }
  return false;
}

}  // namespace

std::size_t offset_in(std::string_view whole, std::string_view position) {
  // Compared as integers, since C++ leaves the order of pointers into different arrays
  // unspecified. The end of the text counts as inside.
  const auto base = reinterpret_cast<std::uintptr_t>(whole.data());
  const auto at = reinterpret_cast<std::uintptr_t>(position.data());
  if (whole.data() != nullptr && at >= base && at <= base + whole.size()) return at - base;
  // Not a view into the text (only an empty view can be): treat it as a suffix.
  return whole.size() - std::min(position.size(), whole.size());
}

std::size_t line_break_len(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  switch (b) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
      return 1;
    case 0x0D:
      return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    case 0xC2:
      return (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) ? 2 : 0;
    case 0xE2:
      if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto c = static_cast<unsigned char>(text[i + 2]);
        if (c == 0xA8 || c == 0xA9) return 3;
      }
      return 0;
    default:
      return 0;
  }
}

Location error_location(std::string_view position, std::string_view whole) {
  const std::size_t offset = offset_in(whole, position);
  Location found;
  each_line(whole, [&](std::uint64_t line, std::size_t start, std::size_t len, std::size_t brk) {
    if (start + len + brk < offset) return false;
    // The lines before this one ended short of the offset, so start is not above it and the
    // subtraction cannot wrap.
    const std::size_t n = offset - start;
    const std::string_view text = whole.substr(start, len);
    found.line = line;
    // Past the text of the line the column no longer depends on the length of the break: at the
    // end of "ab\r\n" n is 4 and len is 2, which gives 2 + 2 = 4.
    found.column = n <= len ? char_count(text.substr(0, n)) + 1 : char_count(text) + 2;
    return true;
  });
  return found;
}

SourceLine source_line(std::string_view whole, std::uint64_t line) {
  SourceLine out{whole.substr(whole.size()), whole.size()};
  each_line(whole, [&](std::uint64_t no, std::size_t start, std::size_t len, std::size_t) {
    if (no != line) return false;
    out = {whole.substr(start, len), start};
    return true;
  });
  return out;
}

}  // namespace tolvane::syn
