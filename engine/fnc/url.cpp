/*
 * Turns one absolute URL string into a Url by cutting pieces off a cleaned copy of the text in a
 * fixed order: scheme, fragment, query, then host, port and path. parse_url owns that order and
 * picks the route by the scheme and by the slashes that follow it. The helpers in url_detail read
 * views into parse_url's local buffer, so what ends up in the Url is copied or encoded into
 * strings of its own. A host or port that fails makes the whole parse fail, and the half-filled
 * Url is dropped. No mutable state is shared between calls.
 */
#include "engine/fnc/url.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include <unicode/utf8.h>

#include "engine/fnc/ip_address.h"

namespace tolvane::fnc {
namespace url_detail {
namespace {

// An empty port means the scheme has no default, as for file.
struct Special {
  std::string_view scheme;
  std::optional<std::uint16_t> port;
};
constexpr std::array<Special, 6> kSpecial = {{
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}}};

// The pointer goes into the constant table, so it stays valid after the call; null means the
// scheme is not special. The comparison is exact, so the caller lower-cases the scheme first.
const Special* special_of(std::string_view scheme) {
  for (const Special& s : kSpecial) {
    if (s.scheme == scheme) return &s;
  }
  return nullptr;
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path };

// Control characters and bytes above 0x7E are encoded whatever the set; the sets differ only in
// the printable characters they add. '%' is in none of them, so escapes already in the text pass
// through and are not encoded twice.
bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::Path:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}';
  }
  return false;
}

std::string encode(std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, a byte above 0x7F would be negative, and the shift below would index
    // outside kHex. Each byte gets its own escape: the UTF-8 bytes C3 A9 come out as "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it is kept as it stands: "%41%4" gives "A%4".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    // U8_NEXT moves at past the sequence it has read, so the loop has no step of its own, and it
    // makes c negative for an ill-formed sequence.
    U8_NEXT(bytes, at, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool forbidden_host(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool forbidden_domain(char c) {
  const auto u = static_cast<unsigned char>(c);
  return forbidden_host(c) || u < 0x20 || c == '%' || u == 0x7F;
}

// One part of an IPv4 host as the URL standard reads it: decimal, 0x-hexadecimal or 0-octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // A bare "0x" has no digits left here and counts as zero.
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    const int d = hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    // The check comes before the multiplication so that value cannot overflow: 2^40 * 16 + 15
    // still fits 64 bits. The 2^41 returned is above each limit in parse_url_ipv4, the largest of
    // which is 2^32.
    if (value > (std::uint64_t{1} << 40)) return std::uint64_t{1} << 41;  // too large whatever follows
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
  }
  return value;
}

// There is at least one part even for empty text, which is what lets callers use back() unchecked.
// "a.b." gives "a", "b" and an empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decides whether a domain has to be read as IPv4, ignoring one trailing dot. The all-digits test
// also catches "09", which ipv4_number refuses as octal; such a host then fails in parse_url_ipv4
// instead of passing as a name.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), ascii_digit)) return true;
  return ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_url_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills the bytes the others leave. "127.1" has two numbers, so rest is 3 and
  // the last must be below 2^24; 1 + (127 << 24) is 2130706433, which is 127.0.0.1.
  const std::size_t rest = 5 - numbers.size();
  if (numbers.back() >= (std::uint64_t{1} << (8 * rest))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// A domain in its ASCII form: plain ASCII is lower-cased; international names (and labels already
// in the ASCII-compatible form) go through IDNA.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
  std::string lower;
  lower.reserve(domain.size());
  // Only A to Z change, so the bytes of multi-byte characters reach libidn2 intact.
  for (char c : domain) lower.push_back(ascii_lower(c));
  if (ascii && lower.find("xn--") == std::string::npos) return lower;
  char* out = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(lower.c_str()),
                                reinterpret_cast<std::uint8_t**>(&out), IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK || out == nullptr) {
    if (out != nullptr) idn2_free(out);
    return std::nullopt;
  }
  // The library allocated the buffer, so it is copied before idn2_free releases it.
  std::string result(out);
  idn2_free(out);
  return result;
}

// Sets host and host_kind together, and only on the paths that return true. A leading '[' means
// IPv6 for special and other schemes alike.
bool parse_host(std::string_view input, bool special, Url& url) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return false;
    url.host_kind = Url::HostKind::Ipv6;
    url.host.assign(1, '[');
    url.host += ipv6_text(*v6);
    url.host.push_back(']');
    return true;
  }
  if (!special) {
    if (std::any_of(input.begin(), input.end(), forbidden_host)) return false;
    url.host = encode(input, EncodeSet::C0);
    url.host_kind = url.host.empty() ? Url::HostKind::None : Url::HostKind::Opaque;
    return true;
  }
  // The order matters: "ex%61mple.com" must become "example.com" before IDNA sees it, and the
  // forbidden characters and the IPv4 form are looked for in the final ASCII text. An escaped
  // "%2F" is thus refused as '/' instead of staying inside a name.
  const std::string decoded = percent_decode(input);
  if (!valid_utf8(decoded)) return false;
  auto ascii = domain_to_ascii(decoded);
  if (!ascii || ascii->empty()) return false;
  if (std::any_of(ascii->begin(), ascii->end(), forbidden_domain)) return false;
  if (ends_in_number(*ascii)) {
    auto v4 = parse_url_ipv4(*ascii);
    if (!v4) return false;
    url.host_kind = Url::HostKind::Ipv4;
    url.host = ipv4_text(*v4);
    return true;
  }
  url.host_kind = Url::HostKind::Domain;
  url.host = std::move(*ascii);
  return true;
}

bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// Escaped dots count as dots in either letter case, so "%2E." climbs one level just as ".." does.
bool double_dot(std::string_view s) {
  if (s == "..") return true;
  std::string lower;
  for (char c : s) lower.push_back(ascii_lower(c));
  return lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// The segments of a hierarchical path (its leading separator already taken), "." and ".."
// resolved, serialised with a leading "/" each.
std::string parse_path(std::string_view input, bool special) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // Runs one step past the last character so that the final segment is closed by the same code.
  // Empty input therefore gives one empty segment, and the path "/".
  for (std::size_t i = 0; i <= input.size(); ++i) {
    const bool at_end = i == input.size();
    if (!at_end && input[i] != '/' && !(special && input[i] == '\\')) continue;
    const std::string_view buffer = input.substr(start, i - start);
    if (double_dot(buffer)) {
      if (!segments.empty()) segments.pop_back();
      // The empty segment keeps the trailing slash: "a/b/.." gives "/a/", while "a/b/../c" gives
      // "/a/c". At the top level ".." has nothing to remove.
      if (at_end) segments.emplace_back();
    } else if (single_dot(buffer)) {
      if (at_end) segments.emplace_back();
    } else {
      segments.push_back(encode(buffer, EncodeSet::Path));
    }
    start = i + 1;
  }
  std::string out;
  for (const std::string& s : segments) {
    out.push_back('/');
    out += s;
  }
  return out;
}

bool is_separator(char c, bool special) { return c == '/' || (special && c == '\\'); }

bool parse_authority(std::string_view authority, bool special, const Special* defaults, Url& url) {
  // The last '@' ends the user information, so a '@' inside a password does not cut the host
  // short. That part is not stored in the Url.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::optional<std::string_view> port;
  // The port follows the last colon outside the brackets of an IPv6 address.
  const std::size_t close = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  // In "[::1]" the last colon lies before the bracket, so there is no port; in "[::1]:80" it lies
  // after it.
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (special && host.empty()) return false;
  if (!parse_host(host, special, url)) return false;
  if (port && !port->empty()) {
    if (!std::all_of(port->begin(), port->end(), ascii_digit)) return false;
    std::uint32_t value = 0;
    for (char c : *port) {
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checking after each digit keeps value far from overflow however long the port is. Leading
      // zeros are harmless: "0080" is 80.
      if (value > 65535) return false;
    }
    if (!defaults || defaults->port != value) url.port = static_cast<std::uint16_t>(value);
  }
  return true;
}

}  // namespace
}  // namespace url_detail

std::optional<Url> parse_url(std::string_view text) {
  namespace d = url_detail;
  // Leading and trailing C0 controls and spaces go, tabs and newlines go everywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  }
  if (input.empty() || !d::ascii_alpha(input[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < input.size() && (d::ascii_alpha(input[colon]) || d::ascii_digit(input[colon]) ||
                                  input[colon] == '+' || input[colon] == '-' || input[colon] == '.')) {
    ++colon;
  }
  if (colon >= input.size() || input[colon] != ':') return std::nullopt;
  Url url;
  for (std::size_t i = 0; i < colon; ++i) url.scheme.push_back(d::ascii_lower(input[i]));
  std::string_view rest = std::string_view(input).substr(colon + 1);

  // Fragment and query come off the end first.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = d::encode(rest.substr(hash + 1), d::EncodeSet::Fragment);
    rest = rest.substr(0, hash);
  }
  const d::Special* special = d::special_of(url.scheme);
  const bool is_special = special != nullptr;
  // The fragment is already gone, so a '?' inside it is not taken for a query: "?b#c?d" has the
  // query "b" and the fragment "c?d". A lone '?' gives an empty query, which differs from none.
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    url.query = d::encode(rest.substr(q + 1), is_special ? d::EncodeSet::SpecialQuery : d::EncodeSet::Query);
    rest = rest.substr(0, q);
  }

  if (is_special && url.scheme == "file") {
    if (rest.size() >= 2 && d::is_separator(rest[0], true) && d::is_separator(rest[1], true)) {
      rest.remove_prefix(2);
      std::size_t end = 0;
      while (end < rest.size() && !d::is_separator(rest[end], true)) ++end;
      const std::string_view host = rest.substr(0, end);
      if (!host.empty()) {
        if (!d::parse_host(host, true, url)) return std::nullopt;
        if (url.host == "localhost") {
          url.host.clear();
          url.host_kind = Url::HostKind::None;
        }
      }
      rest.remove_prefix(end);
    }
    if (!rest.empty() && d::is_separator(rest[0], true)) rest.remove_prefix(1);
    url.path = d::parse_path(rest, true);
    return url;
  }
  if (is_special) {
    while (!rest.empty() && d::is_separator(rest[0], true)) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !d::is_separator(rest[end], true)) ++end;
    if (!d::parse_authority(rest.substr(0, end), true, special, url)) return std::nullopt;
    rest.remove_prefix(end);
    // parse_path writes the leading '/' itself, so the separator is taken off first. With or
    // without it, an empty path becomes "/".
    if (!rest.empty()) rest.remove_prefix(1);
    url.path = d::parse_path(rest, true);
    return url;
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '/') ++end;
    if (!d::parse_authority(rest.substr(0, end), false, nullptr, url)) return std::nullopt;
    rest.remove_prefix(end);
    if (!rest.empty()) url.path = d::parse_path(rest.substr(1), false);
    return url;
  }
  if (!rest.empty() && rest[0] == '/') {
    url.path = d::parse_path(rest.substr(1), false);
    return url;
  }
  // With no leading slash the path is opaque: it is not split, and "." or ".." in it are left
  // alone.
  url.path = d::encode(rest, d::EncodeSet::C0);
  return url;
}

}  // namespace tolvane::fnc
