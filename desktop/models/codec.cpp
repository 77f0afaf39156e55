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

void write_json_string(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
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
