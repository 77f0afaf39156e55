/*
 * Checks domain names and splits e-mail addresses into a local part and a host. parse_email cuts
 * the text at an "@", checks the left side with local_part, and sends the right side either to the
 * IP parsers, when it is bracketed, or to is_domain_name. Both ASCII and international names end
 * in ascii_domain, the latter after conversion by libidn2.
 */
#include "engine/fnc/email_address.h"

#include <idn2.h>

#include <algorithm>
#include <cstdint>

#include "engine/fnc/ip_address.h"

namespace tolvane::fnc {
namespace mail_detail {
namespace {

bool label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool ascii_domain(std::string_view text) {
  // Just one dot is removed: "example.com.." still ends in an empty label and is refused, and "."
  // becomes empty.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  std::string_view last;
  std::size_t start = 0;
  // Runs one step past the end so that the final label, which has no dot after it, is checked too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') continue;
    const std::string_view label = text.substr(start, i - start);
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), label_char)) return false;
    last = label;
    start = i + 1;
  }
  return !std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool atext(char c) {
  if (label_char(c)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '/': case '=':
    case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
      return true;
    default:
      return static_cast<unsigned char>(c) >= 0x80;  // international local parts
  }
}

bool local_part(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '\\') {
        // A backslash must escape a character before the closing quote. In "ab\" it would take the
        // closing quote itself, so the text is refused.
        if (i + 2 >= text.size()) return false;
        ++i;
        continue;
      }
      if (c == '"' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
  }
  if (text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || atext(c); });
}

}  // namespace
}  // namespace mail_detail

bool is_domain_name(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
  if (ascii) return mail_detail::ascii_domain(text);
  const std::string input(text);
  char* out = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                                reinterpret_cast<std::uint8_t**>(&out), IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK || out == nullptr) {
    if (out != nullptr) idn2_free(out);
    return false;
  }
  // The label and length limits apply to the converted name, which can be longer than the input.
  // The check must finish before idn2_free, as it reads that buffer.
  const bool ok = mail_detail::ascii_domain(out);
  idn2_free(out);
  return ok;
}

std::optional<EmailAddress> parse_email(std::string_view text) {
  // The last "@" is the separator because a quoted local part may hold others: "a@b"@example.org
  // has the host example.org. In an unquoted local part atext refuses the extra one.
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view user = text.substr(0, at);
  const std::string_view host = text.substr(at + 1);
  if (!mail_detail::local_part(user)) return std::nullopt;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    std::string_view literal = host.substr(1, host.size() - 2);
    // Only these two spellings of the prefix are known; another, such as "IPV6:", falls through to
    // parse_ipv4 and is refused there.
    if (literal.size() > 5 && (literal.starts_with("IPv6:") || literal.starts_with("ipv6:"))) {
      auto v6 = parse_ipv6(literal.substr(5));
      if (!v6) return std::nullopt;
      return EmailAddress{std::string(user), ipv6_text(*v6)};
    }
    auto v4 = parse_ipv4(literal);
    if (!v4) return std::nullopt;
    return EmailAddress{std::string(user), ipv4_text(*v4)};
  }
  if (!is_domain_name(host)) return std::nullopt;
  return EmailAddress{std::string(user), std::string(host)};
}

}  // namespace tolvane::fnc
