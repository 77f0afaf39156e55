#include "engine/sql/patch/pointer.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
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

// "~1" is "/" and "~0" is "~"; decoding "~1" first would turn "~01" into "/", so one pass.
std::string pointer_piece_unescape(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '~' && i + 1 < piece.size() && (piece[i + 1] == '0' || piece[i + 1] == '1')) {
      out.push_back(piece[i + 1] == '0' ? '~' : '/');
      ++i;
    } else {
      out.push_back(piece[i]);
    }
  }
  return out;
}

void pointer_piece_escape(std::string& out, std::string_view name) {
  for (const char c : name) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

Idiom pointer_to_idiom(const Value& path) {
  const std::string text = path.as_raw_string();
  // A path written as a pointer separates at "/" only and escapes; any other is dotted.
  const bool pointer = text.starts_with('/');
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  const std::string_view separators = pointer ? std::string_view("/") : std::string_view("./");
  std::vector<Part> parts;
  // The separators are ASCII, so splitting bytes never cuts a UTF-8 character.
  while (true) {
    const std::size_t end = rest.find_first_of(separators);
    const std::string_view raw = rest.substr(0, end);
    std::string piece = pointer ? pointer_piece_unescape(raw) : std::string(raw);
    if (const auto index = piece_index(piece)) {
      parts.emplace_back(Part::Index{Number(*index)});
    } else {
      parts.emplace_back(Part::Field{Ident{std::move(piece)}});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return Idiom(std::move(parts));
}

std::string idiom_to_pointer(const Idiom& path) {
  std::string out;
  for (const Part& part : path.parts) {
    out.push_back('/');
    if (const auto* f = std::get_if<Part::Field>(&part)) {
      pointer_piece_escape(out, f->name.value);
      continue;
    }
    if (const auto* i = std::get_if<Part::Index>(&part)) {
      out += display(Value(i->value));
      continue;
    }
    // Parts a pointer cannot name keep their query text, separators turned into "/".
    for (const char c : display(Idiom(std::vector<Part>{part}))) {
      if (c == ']') continue;
      out.push_back(c == '.' || c == '[' ? '/' : c);
    }
  }
  if (out.empty()) out = "/";
  return out;
}

}  // namespace tolvane::sql
