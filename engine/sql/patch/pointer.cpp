#include "engine/sql/patch/pointer.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sql/text/display.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace {

// A signed 64-bit decimal: an optional "+" or "-", then one or more ASCII digits and nothing else.
std::optional<std::int64_t> piece_index(std::string_view piece) {
  std::string_view digits = piece;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars reads a leading "-" but not a "+".
  if (piece.front() == '+') piece.remove_prefix(1);
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return n;
}

}  // namespace

Idiom pointer_to_idiom(const Value& path) {
  const std::string text = path.as_raw_string();
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::vector<Part> parts;
  // Both separators are ASCII, so splitting bytes never cuts a UTF-8 character.
  while (true) {
    const std::size_t end = rest.find_first_of("./");
    const std::string_view piece = rest.substr(0, end);
    if (const auto index = piece_index(piece)) {
      parts.emplace_back(Part::Index{Number(*index)});
    } else {
      parts.emplace_back(Part::Field{Ident{std::string(piece)}});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return Idiom(std::move(parts));
}

std::string idiom_to_pointer(const Idiom& path) {
  const std::string text = display(path);
  std::string out = "/";
  out.reserve(text.size() + 1);
  for (const char c : text) {
    if (c == ']') continue;
    out.push_back(c == '.' || c == '[' ? '/' : c);
  }
  return out;
}

}  // namespace tolvane::sql
