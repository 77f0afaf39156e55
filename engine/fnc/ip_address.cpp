/*
 * Converts IP addresses between text and numbers. IPv4 is parsed by hand into one 32-bit value,
 * first part in the top byte, while IPv6 goes through inet_pton into eight 16-bit groups in
 * reading order. The text writers take those same layouts, so a parsed address can be passed
 * straight back to get its standard form.
 */
#include "engine/fnc/ip_address.h"

#include <arpa/inet.h>

#include <cstring>

#include <fmt/format.h>

namespace tolvane::fnc {

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::uint32_t out = 0;
  int parts = 0;
  std::size_t at = 0;
  while (parts < 4) {
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::size_t digits = end - at;
    // No empty part, no leading zero, at most 255.
    if (digits == 0 || digits > 3 || (digits > 1 && text[at] == '0')) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < end; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 255) return std::nullopt;
    out = (out << 8) | value;
    ++parts;
    if (parts < 4) {
      if (end >= text.size() || text[end] != '.') return std::nullopt;
      at = end + 1;
    } else if (end != text.size()) {
      return std::nullopt;
    } else {
      at = end;
    }
  }
  return out;
}

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  // Room for the 45 characters allowed above and the terminator inet_pton needs, since a
  // string_view need not have one.
  char buffer[46];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  unsigned char raw[16];
  if (inet_pton(AF_INET6, buffer, raw) != 1) return std::nullopt;
  Ipv6Address out{};
  for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint16_t>((raw[2 * i] << 8) | raw[2 * i + 1]);
  return out;
}

std::string ipv4_text(std::uint32_t address) {
  return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

std::string ipv6_text(const Ipv6Address& address) {
  // The first longest run of at least two zero groups is written as "::".
  std::size_t best = 8;
  // Starting at 1 with a strict comparison keeps a lone zero group written as "0" and lets the
  // first of equal runs win.
  std::size_t best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best) {
      // After an earlier group its own colon is already there, so one more completes the "::":
      // 2001:db8:0:0:0:0:0:1 grows as "2001:db8:", "2001:db8::", "2001:db8::1".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i < 7) out += ':';
  }
  return out;
}

}  // namespace tolvane::fnc
