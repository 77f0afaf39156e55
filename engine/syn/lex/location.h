// Line and column of a position in the text being parsed, for error messages. Lines end at line
// feed, vertical tab, form feed, carriage return + line feed (one break), a lone carriage return,
// next line (U+0085), line separator (U+2028) and paragraph separator (U+2029); the last line needs
// no break and a text ending in a break has no empty last line. Columns count characters from 1.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/err/rendered_error.h"

namespace tolvane::syn {

// Locations are reported in the error's own form.
using err::Location;

// Byte offset of a position (a suffix or slice of `whole`) from the start of `whole`.
std::size_t offset_in(std::string_view whole, std::string_view position);

// Length in bytes of the line break starting at byte `i` of `text`, 0 when none starts there.
std::size_t line_break_len(std::string_view text, std::size_t i);

// The line and column of `position`. The reported line is the first whose end, its break included,
// reaches the position, so a position right after a break is on the preceding line at column
// (characters of that line) + 2. An empty text gives line 1, column 1.
Location error_location(std::string_view position, std::string_view whole);

struct SourceLine {
  std::string_view text;  // without its break
  std::size_t start = 0;  // byte offset in the whole text
};

// Line number `line` (from 1) of `whole`, split as above; an empty line at the end of the text when
// there is no such line.
SourceLine source_line(std::string_view whole, std::uint64_t line);

}  // namespace tolvane::syn
