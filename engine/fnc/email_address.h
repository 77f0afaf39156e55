// Domain names and e-mail addresses as the text built-ins accept them.
//
// A domain name: labels of letters, digits and hyphens (not at either end of a label), 1 to 63
// bytes each, 253 bytes in all, one trailing dot allowed, the last label not all digits;
// international labels are checked in their IDNA ASCII form.
// An e-mail address: a local part (a dot-atom, or a quoted string), "@", and a domain name or an
// address literal ("[192.0.2.1]", "[IPv6:2001:db8::1]"); the local part at most 64 bytes. The host
// of a literal is the address's standard text; a domain host is returned as written.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::fnc {

bool is_domain_name(std::string_view text);

struct EmailAddress {
  std::string user;
  std::string host;
  bool operator==(const EmailAddress&) const = default;
};

std::optional<EmailAddress> parse_email(std::string_view text);

}  // namespace tolvane::fnc
