#include "desktop/bridge/request_line.h"

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/sql/json/json_nesting.h"

namespace tolvane::desktop::bridge {
namespace {

constexpr char kNotObject[] = "invalid request: not a JSON object";
constexpr char kNoCommand[] = "invalid request: no \"cmd\" text";
constexpr char kBytesAfter[] = "invalid request: bytes after the JSON value";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skip_space(std::string_view s, std::size_t at) {
  while (at < s.size() && is_space(s[at])) ++at;
  return at;
}

// The end of the string token that starts at `at` (its opening quote), past its closing quote.
std::optional<std::size_t> string_end(std::string_view s, std::size_t at) {
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// The end of the value that starts at `at`: a string, a bracketed value (brackets counted, strings
// inside skipped whole) or a scalar up to the next separator. Only finds the value's extent; what
// is inside is checked by whoever reads it.
std::optional<std::size_t> value_end(std::string_view s, std::size_t at) {
  if (at >= s.size()) return std::nullopt;
  if (s[at] == '"') return string_end(s, at);
  if (s[at] == '{' || s[at] == '[') {
    std::size_t depth = 0;
    for (std::size_t i = at; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '"') {
        auto end = string_end(s, i);
        if (!end) return std::nullopt;
        i = *end - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::nullopt;
  }
  std::size_t i = at;
  while (i < s.size() && s[i] != ',' && s[i] != '}' && !is_space(s[i])) ++i;
  if (i == at) return std::nullopt;
  return i;
}

}  // namespace

std::expected<RequestLine, std::string> split_request_line(std::string_view line) {
  using Json = nlohmann::json;
  std::size_t at = skip_space(line, 0);
  if (at >= line.size() || line[at] != '{') return std::unexpected(kNotObject);
  at = skip_space(line, at + 1);
  std::optional<Json> command;
  std::optional<std::string_view> args;
  bool first = true;
  while (true) {
    if (at >= line.size()) return std::unexpected(kNotObject);
    if (line[at] == '}' && first) break;
    if (line[at] != '"') return std::unexpected(kNotObject);
    auto key_end = string_end(line, at);
    if (!key_end) return std::unexpected(kNotObject);
    Json key = Json::parse(line.substr(at, *key_end - at), nullptr, false);
    if (key.is_discarded()) return std::unexpected(kNotObject);
    at = skip_space(line, *key_end);
    if (at >= line.size() || line[at] != ':') return std::unexpected(kNotObject);
    at = skip_space(line, at + 1);
    auto end = value_end(line, at);
    if (!end) return std::unexpected(kNotObject);
    const std::string_view value = line.substr(at, *end - at);
    const std::string& name = key.get_ref<const std::string&>();
    if (name == "args") {
      args = value;
    } else {
      // The small values are checked here; the argument is checked by the command that reads it.
      Json parsed = Json::parse(value, nullptr, false);
      if (parsed.is_discarded()) return std::unexpected(kNotObject);
      if (name == "cmd") command = std::move(parsed);
    }
    at = skip_space(line, *end);
    first = false;
    if (at < line.size() && line[at] == ',') {
      at = skip_space(line, at + 1);
      continue;
    }
    if (at < line.size() && line[at] == '}') break;
    return std::unexpected(kNotObject);
  }
  // The JSON library reads a NUL as the end of its text: an object holding one is no JSON object
  // (a scalar or a string read above may have taken it in). Past the object's end, any byte but
  // white space, a NUL too, is a fault of its own.
  if (!sql::json_free_of_nul(line.substr(0, at + 1))) return std::unexpected(kNotObject);
  if (skip_space(line, at + 1) != line.size()) return std::unexpected(kBytesAfter);
  if (!command || !command->is_string()) return std::unexpected(kNoCommand);
  return RequestLine{command->get<std::string>(), args.value_or(std::string_view("{}"))};
}

}  // namespace tolvane::desktop::bridge
