#include "engine/cnf/feature_flags.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/cnf/environment.h"
#include "engine/util/encoding.h"

namespace tolvane::cnf {

namespace {

// Length in bytes of a Unicode white-space character at the start of `s`, or 0.
std::size_t white_space_at(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (s.size() >= 3 && c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;   // U+1680
  if (s.size() >= 3 && c == 0xE2 && b(1) == 0x80 &&
      ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (s.size() >= 3 && c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (s.size() >= 3 && c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length in bytes of a white-space character ending `s`, or 0.
std::size_t white_space_before_end(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (white_space_at(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

}  // namespace

bool feature_flag_value(std::optional<std::string_view> value, bool default_enabled) {
  if (!value || !util::is_utf8(*value)) return default_enabled;
  std::string_view s = *value;
  while (std::size_t n = white_space_at(s)) s.remove_prefix(n);
  while (std::size_t n = white_space_before_end(s)) s.remove_suffix(n);
  return s == "true";
}

bool feature_flag_enabled(const FeatureFlag& flag) {
  return feature_flag_value(environment_text(flag.env_override), flag.default_enabled);
}

}  // namespace tolvane::cnf
