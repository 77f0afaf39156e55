/*
 * Converts between UTF-8 bytes and code points and classifies characters, with ICU for the
 * alphanumeric test. The counting, prefix and blank-text loops step by the length decode_char
 * reports; it is at least 1 while text remains, so they end and agree on where characters begin.
 * After a malformed sequence only its first byte is consumed, and decoding resumes at the next
 * one.
 */
#include "engine/syn/lex/chars.h"

#include <unicode/uchar.h>

namespace tolvane::syn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

DecodedChar decode_char_from(std::string_view text) {
  if (text.empty()) return {0, 0};
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 could only start overlong forms, so two-byte leads begin at C2; leads above F4 would
  // exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (text.size() < len) return {kReplacement, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!is_cont(b)) return {kReplacement, 1};
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
  return {cp, len};
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  while (!text.empty()) {
    text.remove_prefix(decode_char(text).len);
    ++n;
  }
  return n;
}

std::size_t char_prefix_bytes(std::string_view text, std::size_t n) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < n && bytes < text.size(); ++i) bytes += decode_char(text.substr(bytes)).len;
  return bytes;
}

bool is_blank(std::string_view text) {
  while (!text.empty()) {
    const DecodedChar c = decode_char(text);
    if (!is_unicode_space(c.cp)) return false;
    text.remove_prefix(c.len);
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_unicode_alphanumeric(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  // Decimal digits and numbers such as "²" lack the Alphabetic property, so the category is tested
  // as well.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace tolvane::syn
