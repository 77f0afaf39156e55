// MD5 (RFC 1321): the 16-byte digest of a byte string. Used to name things after a text, never for
// security. Pure function; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::util {

std::array<std::uint8_t, 16> md5(std::string_view bytes);
// The digest as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace tolvane::util
