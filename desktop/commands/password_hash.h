// The local sign-in hash: Argon2id (RFC 9106) of a password, written and read as a PHC string.
//
//   $argon2id$v=19$m=19456,t=2,p=1$<salt: 16 bytes, 22 chars>$<hash: 32 bytes, 43 chars>
//
// Salt and hash are Base64 with the standard alphabet and no padding; the string written is always
// 97 characters. A PHC string in general is
//   $<id>[$v=<decimal>][$<name>=<value>(,<name>=<value>)*][$<salt>[$<hash>]]
// with id and names of [a-z0-9-]{1,32}, values and salt of [A-Za-z0-9/+.-]+, the hash of Base64
// characters. parse_phc checks only that grammar; verify_password checks what Argon2 needs
// (algorithm argon2d, argon2i or argon2id; version 16 or 19, 19 when absent; m, t and p once
// each; salt and hash present and decodable) and answers false for anything else.
//
// Hashing and verifying take the stored memory cost for their duration (19 MiB for the strings
// written here). Pure functions apart from the salt's random source; thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::desktop::commands {

inline constexpr std::uint32_t kArgonMemoryKib = 19456;
inline constexpr std::uint32_t kArgonPasses = 2;
inline constexpr std::uint32_t kArgonLanes = 1;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kHashBytes = 32;
inline constexpr std::size_t kPhcLength = 97;

struct PhcString {
  std::string algorithm;
  std::optional<std::uint32_t> version;
  std::vector<std::pair<std::string, std::string>> params;  // in the order written
  std::optional<std::string> salt;                          // as written (Base64 text)
  std::optional<std::string> hash;                          // as written (Base64 text)
  bool operator==(const PhcString&) const = default;
};

// The fields of a PHC string, or why it is not one.
std::expected<PhcString, std::string> parse_phc(std::string_view text);

// The Argon2id PHC string of `password` with a fresh salt from the operating system.
std::expected<std::string, std::string> hash_password(std::string_view password);
// The same with a given salt.
std::expected<std::string, std::string> hash_password_with_salt(std::string_view password,
                                                                std::span<const std::uint8_t> salt);

// Recomputes the hash with what `phc` carries and compares it in constant time.
bool verify_password(const PhcString& phc, std::string_view password);

}  // namespace tolvane::desktop::commands
