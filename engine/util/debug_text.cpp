#include "engine/util/debug_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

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

// Characters that a quoted text shows as an escape because they print nothing visible.
bool is_printable(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c <= 0x9F) return false;  // C1 controls
  switch (c) {
    case 0x00AD: case 0x061C: case 0x180E: case 0xFEFF: case 0xFFFE: case 0xFFFF:
      return false;
    default:
      break;
  }
  if (c >= 0x200B && c <= 0x200F) return false;    // zero-width and direction marks
  if (c >= 0x2028 && c <= 0x202E) return false;    // line/paragraph separators, embeddings
  if (c >= 0x2060 && c <= 0x206F) return false;    // invisible operators, isolates
  if (c >= 0xFFF9 && c <= 0xFFFB) return false;    // interlinear annotation
  if (c >= 0xE0000 && c <= 0xE007F) return false;  // tag characters
  return true;
}

template <class F>
std::string shortest_fixed(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest shortest-fixed form is that of the least subnormal double: "0.", 323 zeros, a digit.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc{}) return fmt::format("{}", value);
  return std::string(buf, r.ptr);
}

template <class F>
std::string with_fraction(F value) {
  std::string s = shortest_fixed(value);
  if (std::isfinite(value) && s.find('.') == std::string::npos) s += ".0";
  return s;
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
std::string float_debug(double value) { return with_fraction(value); }
std::string float_debug(float value) { return with_fraction(value); }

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
