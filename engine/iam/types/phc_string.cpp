/*
 * Reads and writes PHC strings. parse_phc cuts the text at each $ and walks the fields with one
 * index, in the order id, version, parameters, salt, hash. The version and the parameters are
 * known by their shape, so when one is absent the index stays put and the same field is tried as
 * the next part. to_string writes the parts in that order without checking their characters.
 */
#include "engine/iam/types/phc_string.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "engine/util/encoding.h"

namespace tolvane::iam {
namespace {

bool phc_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool phc_name_char(char c) { return phc_id_char(c); }
bool phc_value_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '+' ||
         c == '.' || c == '-';
}

// Keeps empty pieces, so n separators give n + 1 pieces and the result is never empty; parse_phc
// relies on this to read the first field unchecked. The pieces are views into the given text.
std::vector<std::string_view> phc_split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> phc_param(std::string_view field) {
  // Cuts at the first equals sign; a second one would fall into the value, whose character set
  // refuses it.
  const std::size_t eq = field.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view name = field.substr(0, eq), value = field.substr(eq + 1);
  if (name.empty() || name.size() > 32 || !std::ranges::all_of(name, phc_name_char)) return std::nullopt;
  if (value.empty() || !std::ranges::all_of(value, phc_value_char)) return std::nullopt;
  return std::pair{std::string(name), std::string(value)};
}

}  // namespace

// The view points into this object's params and lasts only as long as they do unchanged.
std::optional<std::string_view> PhcString::param(std::string_view name) const {
  for (const auto& [n, v] : params) {
    if (n == name) return v;
  }
  return std::nullopt;
}

std::string PhcString::to_string() const {
  std::string out = "$" + id;
  if (version) out += fmt::format("$v={}", *version);
  if (!params.empty()) {
    out += '$';
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (i) out += ',';
      out += params[i].first + "=" + params[i].second;
    }
  }
  if (salt) {
    out += "$" + util::base64_encode(*salt, util::Base64::StandardNoPad);
    // Written only after a salt: a hash standing alone would be read back as the salt.
    if (hash) out += "$" + util::base64_encode(*hash, util::Base64::StandardNoPad);
  }
  return out;
}

std::optional<std::uint32_t> phc_decimal(std::string_view text) {
  // Ten digits are the length of 4294967295, the largest value. A ten-digit number above it, such
  // as 4294967296, is left for from_chars to refuse as out of range.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<PhcString> parse_phc(std::string_view text) {
  if (text.empty() || text[0] != '$') return std::nullopt;
  const std::vector<std::string_view> fields = phc_split(text.substr(1), '$');
  PhcString out;
  std::size_t i = 0;
  const std::string_view id = fields[i++];
  if (id.empty() || id.size() > 32 || !std::ranges::all_of(id, phc_id_char)) return std::nullopt;
  out.id = std::string(id);
  // Tested before the parameters, because v=19 also holds an equals sign and would pass as one.
  if (i < fields.size() && fields[i].starts_with("v=")) {
    out.version = phc_decimal(fields[i].substr(2));
    if (!out.version) return std::nullopt;
    ++i;
  }
  // Unpadded Base64 has no equals sign, which is what tells a parameter list from a salt.
  if (i < fields.size() && fields[i].find('=') != std::string_view::npos) {
    for (std::string_view one : phc_split(fields[i], ',')) {
      auto param = phc_param(one);
      if (!param || out.param(param->first)) return std::nullopt;  // a repeated name is ambiguous
      out.params.push_back(std::move(*param));
    }
    ++i;
  }
  if (i < fields.size()) {
    out.salt = util::base64_decode(fields[i++], util::Base64::StandardNoPad);
    // An empty field, as between two adjacent $ signs, is refused and not taken as an absent salt.
    if (!out.salt || out.salt->empty()) return std::nullopt;
  }
  if (i < fields.size()) {
    out.hash = util::base64_decode(fields[i++], util::Base64::StandardNoPad);
    if (!out.hash || out.hash->empty()) return std::nullopt;
  }
  if (i != fields.size()) return std::nullopt;
  return out;
}

}  // namespace tolvane::iam
