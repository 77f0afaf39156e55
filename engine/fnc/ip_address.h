// IP addresses in URL hosts and e-mail address literals: reading the strict text forms (dotted
// decimal IPv4; IPv6 with "::" and an optional dotted tail) and writing their standard text (dotted
// decimal; lower-case hexadecimal with the longest run of two or more zero groups compressed).
// Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::fnc {

using Ipv6Address = std::array<std::uint16_t, 8>;

std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::optional<Ipv6Address> parse_ipv6(std::string_view text);
std::string ipv4_text(std::uint32_t address);
std::string ipv6_text(const Ipv6Address& address);

}  // namespace tolvane::fnc
