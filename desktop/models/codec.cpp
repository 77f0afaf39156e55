#include "desktop/models/codec.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <variant>

#include "engine/sql/text/display.h"

namespace tolvane::desktop::models {

sql::Thing thing_from_text_id(std::string_view table, std::string_view text) {
  return sql::Thing{std::string(table), sql::Id(std::string(text))};
}

std::string id_display(const sql::Id& id) { return sql::display(id); }

std::string entity_id_text(const sql::Id& id) {
  if (const auto* text = std::get_if<std::string>(&id)) return *text;
  return id_display(id);
}

namespace codec {

namespace {

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void write_escaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  out.push_back('"');
  // Runs of characters that need no escape go in whole; most texts are one run.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text.data() + run, i - run);
    write_escaped(c, out);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void write_json_f32(float x, std::string& out) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  std::array<char, 64> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x);
  const std::string_view text(buf.data(), ec == std::errc{} ? static_cast<std::size_t>(end - buf.data()) : 0);
  out += text;
  // A whole number keeps a fraction, so the reply still reads as a float.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

bool id_has_nul(std::string_view id) { return id.find('\0') != std::string_view::npos; }

bool id_has_nul(const sql::Thing& id) {
  const auto* text = std::get_if<std::string>(&id.id);
  return text != nullptr && id_has_nul(*text);
}

bool record_id_has_nul(const sql::Object& record) {
  const auto found = record.entries.find("id");
  if (found == record.entries.end()) return false;
  const auto* id = std::get_if<sql::Thing>(&found->second.variant());
  return id != nullptr && id_has_nul(*id);
}

DecodeError nul_id_error() { return DecodeError{"invalid value: an id containing a NUL byte, expected an id text"}; }

}  // namespace codec
}  // namespace tolvane::desktop::models
