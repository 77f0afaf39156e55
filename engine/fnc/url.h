// Absolute URLs read as the WHATWG URL parser reads them without a base URL: the scheme in lower
// case; for the special schemes (ftp, file, http, https, ws, wss) the host as a domain (lower case,
// international names in their ASCII form) or an IP address, the default port dropped, "." and ".."
// path segments resolved; for other schemes an opaque host or an opaque path; every part
// percent-encoded as the standard's encode sets ask. Text that does not parse gives nothing.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::fnc {

struct Url {
  enum class HostKind : std::uint8_t { None, Domain, Ipv4, Ipv6, Opaque };
  std::string scheme;
  HostKind host_kind = HostKind::None;
  std::string host;  // serialised: an IPv6 address in brackets; empty when there is none
  std::optional<std::uint16_t> port;  // only a port that is not the scheme's default
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool operator==(const Url&) const = default;
};

std::optional<Url> parse_url(std::string_view text);

}  // namespace tolvane::fnc
