// The PHC string of a password hash: $id[$v=version][$name=value,...][$salt[$hash]], with the salt
// and the hash in unpadded standard Base64. Read and written by the password hashers; a text that
// does not follow the layout does not parse. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::iam {

struct PhcString {
  std::string id;
  std::optional<std::uint32_t> version;
  std::vector<std::pair<std::string, std::string>> params;  // in written order
  std::optional<std::vector<std::uint8_t>> salt;
  std::optional<std::vector<std::uint8_t>> hash;

  // The value of the parameter `name`, if written.
  std::optional<std::string_view> param(std::string_view name) const;
  std::string to_string() const;
  friend bool operator==(const PhcString&, const PhcString&) = default;
};

std::optional<PhcString> parse_phc(std::string_view text);

// A PHC decimal parameter: digits only, no sign or leading zero, within 32 bits.
std::optional<std::uint32_t> phc_decimal(std::string_view text);

}  // namespace tolvane::iam
