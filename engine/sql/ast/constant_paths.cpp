/*
 * Builds a path of one part from a short text and keeps a fixed set of such paths as
 * function-local statics. Each accessor made by the macro calls make_constant_path the first time
 * it runs and returns a reference to that same object afterwards, so a caller may keep the
 * reference instead of copying the path.
 */
#include "engine/sql/ast/constant_paths.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace tolvane::sql {

Idiom make_constant_path(std::string_view text) {
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  // A leading plus sign is allowed, as in any integer text ("+1" is 1), but not "+-1".
  const std::string_view digits = text.starts_with('+') && text.size() > 1 && text[1] != '-' ? text.substr(1) : text;
  // The whole text must be consumed: "1a" stops at the letter and becomes a Field, as does a
  // number too large for 64 bits.
  if (const auto r = std::from_chars(digits.data(), end, n); !digits.empty() && r.ec == std::errc{} && r.ptr == end) {
    return Idiom{{Part(Part::Index{Number(n)})}};
  }
  // Uses text, not digits, so a lone "+" keeps its sign in the name.
  return Idiom{{Part(Part::Field{Ident{std::string(text)}})}};
}

#define TOLVANE_CONSTANT_PATH(fn, text)                  \
  const Idiom& fn() {                                    \
    static const Idiom kPath = make_constant_path(text); \
    return kPath;                                        \
  }

TOLVANE_CONSTANT_PATH(in_path, "in")
TOLVANE_CONSTANT_PATH(out_path, "out")
TOLVANE_CONSTANT_PATH(marker_path, "__")
TOLVANE_CONSTANT_PATH(hidden_field_path, "__")
TOLVANE_CONSTANT_PATH(ns_path, "ns")
TOLVANE_CONSTANT_PATH(db_path, "db")
TOLVANE_CONSTANT_PATH(ip_path, "ip")
TOLVANE_CONSTANT_PATH(or_path, "or")
TOLVANE_CONSTANT_PATH(sc_path, "sc")
TOLVANE_CONSTANT_PATH(sd_path, "sd")
TOLVANE_CONSTANT_PATH(tk_path, "tk")

#undef TOLVANE_CONSTANT_PATH

}  // namespace tolvane::sql
