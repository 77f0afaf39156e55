/*
 * Parses, prints and orders semantic versions. parse_semver cuts the text at the first '+' and
 * then at the first '-', which leaves the three numbers, and one bad piece fails the whole parse.
 * Identifiers are kept as text, so semver_text gives back exactly the string that was parsed, and
 * semver_compare works out at each comparison whether an identifier is a number.
 */
#include "engine/fnc/semver.h"

#include <algorithm>

namespace tolvane::fnc {
namespace semver_detail {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool ident_char(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), digit); }

std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Overflow is tested before the multiplication. For 18446744073709551616 the last step has v =
    // 1844674407370955161 and d = 6; the bound is 1844674407370955160, so it is refused, while a
    // last digit of 5 passes.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Running up to i == s.size() closes the last identifier. It also turns an empty list or a
  // trailing dot into an empty identifier, which is refused.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != '.') continue;
    const std::string_view id = s.substr(start, i - start);
    if (id.empty() || !std::all_of(id.begin(), id.end(), ident_char)) return std::nullopt;
    // "01" is refused in a pre-release but allowed in build metadata.
    if (pre && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    start = i + 1;
  }
  return out;
}

// Numbers by value (leading zeros aside), a number below a word, words in ASCII order.
std::strong_ordering identifier_order(const std::string& a, const std::string& b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) {
    // For a text of zeros find_first_not_of gives npos, which std::min turns into an empty view
    // where substr would otherwise throw. Comparing lengths and then digits orders numbers of any
    // size without converting them: "10" is above "9" by length.
    const std::string_view ta = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view tb = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (ta.size() != tb.size()) return ta.size() <=> tb.size();
    if (auto c = ta <=> tb; c != 0) return c;
    // Equal values with different leading zeros are told apart by length, "1" below "01", so two
    // identifiers compare equal only when their texts match.
    return a.size() <=> b.size();
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

std::strong_ordering list_order(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = identifier_order(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

}  // namespace
}  // namespace semver_detail

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  std::optional<std::string_view> pre;
  std::optional<std::string_view> build;
  // The '+' has to be cut first because build metadata may contain '-': in 1.0.0+a-b the dash
  // starts no pre-release.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
  }
  const std::size_t d1 = core.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  const std::size_t d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  auto major = semver_detail::number(core.substr(0, d1));
  auto minor = semver_detail::number(core.substr(d1 + 1, d2 - d1 - 1));
  auto patch = semver_detail::number(core.substr(d2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (pre) {
    auto ids = semver_detail::identifiers(*pre, true);
    if (!ids) return std::nullopt;
    v.pre = std::move(*ids);
  }
  if (build) {
    auto ids = semver_detail::identifiers(*build, false);
    if (!ids) return std::nullopt;
    v.build = std::move(*ids);
  }
  return v;
}

std::string semver_text(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto join = [&](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out.push_back(lead);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i > 0) out.push_back('.');
      out += ids[i];
    }
  };
  join('-', v.pre);
  join('+', v.build);
  return out;
}

std::strong_ordering semver_compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = semver_detail::list_order(a.pre, b.pre); c != 0) return c;
  return semver_detail::list_order(a.build, b.build);
}

}  // namespace tolvane::fnc
