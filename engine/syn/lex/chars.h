// Character-level helpers of the parser: UTF-8 decoding that never fails (a byte that does not start
// a well-formed sequence counts as one character of its own, so hostile bytes cannot desynchronise
// the scanners), character counts and the two white-space sets the grammar and the error renderer
// use. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::syn {

struct DecodedChar {
  char32_t cp;      // U+FFFD for a byte that starts no well-formed sequence
  std::size_t len;  // bytes taken, at least 1 (0 only on empty input)
};

// The first character of `text`; {0, 0} when the text is empty. ASCII, the usual case, is decided
// inline; the rest out of line.
DecodedChar decode_char_from(std::string_view text);
inline DecodedChar decode_char(std::string_view text) {
  if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x80) return {static_cast<unsigned char>(text[0]), 1};
  return decode_char_from(text);
}

// Number of characters (as decode_char counts them) in `text`.
std::size_t char_count(std::string_view text);

// Byte length of the first `n` characters of `text` (all of it when it has fewer).
std::size_t char_prefix_bytes(std::string_view text, std::size_t n);

// The grammar's white space: space, tab, line feed, carriage return.
constexpr bool is_grammar_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The Unicode White_Space property (used for the blank-text test and for trimming snippet lines).
constexpr bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// ASCII letters, digits and "_": the characters of a plain identifier.
constexpr bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True when `text` holds only Unicode white space (or nothing).
bool is_blank(std::string_view text);

// Appends the UTF-8 form of `cp`, which must be a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

// The Unicode Alphabetic property, or a number (general category Nd, Nl or No).
bool is_unicode_alphanumeric(char32_t cp);

}  // namespace tolvane::syn
