#include "engine/util/debug_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <unicode/uchar.h>

#include "engine/util/encoding.h"

namespace tolvane::util {
namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes there are not a
// well-formed sequence.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

// Characters that a quoted text writes as an escape: those that print nothing visible (controls,
// format characters, separators other than the space, private-use, surrogate and unassigned code
// points) and the combining marks, which would otherwise fuse with the quote before them.
bool is_printable(char32_t c) {
  if (c == U' ') return true;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// The shortest digits that read back as `value`, placed without an exponent. The plain fixed
// form is no good: for a large whole number it writes the exact binary value
// (99999999999999991611392 for 1e23) instead of the shortest digits padded with zeros.
template <class F>
std::string shortest_fixed(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (r.ec != std::errc{}) return fmt::format("{}", value);
  const std::string_view text(buf, r.ptr);
  const std::size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  (void)std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  // The digits before the point: one more than the exponent.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  std::string out = text.front() == '-' ? "-" : "";
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    out += digits + std::string(static_cast<std::size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

template <class F>
std::string with_fraction(F value) {
  std::string s = shortest_fixed(value);
  if (std::isfinite(value) && s.find('.') == std::string::npos) s += ".0";
  return s;
}

// Very large and very small magnitudes in the shortest exponent form (1e16, 1.5e-5), the rest as
// with_fraction.
template <class F>
std::string debug_float(F value) {
  const F mag = std::fabs(value);
  if (!std::isfinite(value) || mag == 0 || (mag >= F(1e-4) && mag < F(1e16))) return with_fraction(value);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (r.ec != std::errc{}) return with_fraction(value);
  std::string_view text(buf, r.ptr);
  const auto e = text.find('e');
  std::string out(text.substr(0, e + 1));
  std::string_view exp = text.substr(e + 1);
  if (exp.front() == '-') out += '-';
  if (exp.front() == '-' || exp.front() == '+') exp.remove_prefix(1);
  while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
  out += exp;
  return out;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c;
    const std::size_t len = decode_one(text, i, c);
    if (len == 0) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_printable(c)) {
          out.append(text.substr(i, len));
        } else {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string float_text(double value) { return shortest_fixed(value); }
std::string float_text(float value) { return shortest_fixed(value); }
std::string float_with_point(double value) { return with_fraction(value); }
std::string float_with_point(float value) { return with_fraction(value); }
std::string float_debug(double value) { return debug_float(value); }
std::string float_debug(float value) { return debug_float(value); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto failure = utf8_check(bytes);
    if (!failure) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, failure->valid_up_to));
    out += "\xEF\xBF\xBD";
    // An incomplete sequence at the end is replaced as a whole.
    const std::size_t skip = failure->error_len ? *failure->error_len : bytes.size() - failure->valid_up_to;
    bytes.remove_prefix(failure->valid_up_to + skip);
  }
  return out;
}

}  // namespace tolvane::util
