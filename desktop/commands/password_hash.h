// The local sign-in hash: Argon2id (RFC 9106) of a password, written and read as a PHC string,
// over the engine's Argon2 and PHC module (engine/iam/types/argon2_password.h, phc_string.h).
//
//   $argon2id$v=19$m=19456,t=2,p=1$<salt: 16 bytes, 22 chars>$<hash: 32 bytes, 43 chars>
//
// Salt and hash are Base64 with the standard alphabet and no padding; the string written is always
// 97 characters. parse_phc checks the PHC grammar; verify_password checks what the app's sign-in
// takes (algorithm argon2d, argon2i or argon2id; version 16 or 19, 19 when absent; m, t and p
// once each and nothing else; salt and hash present) and answers false for anything else.
//
// Hashing and verifying take the stored memory cost for their duration (19 MiB for the strings
// written here), mapped for the hash and given back when it ends. Pure functions apart from the
// salt's random source; thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "engine/iam/types/argon2_password.h"
#include "engine/iam/types/phc_string.h"

namespace tolvane::desktop::commands {

inline constexpr std::uint32_t kArgonMemoryKib = iam::kArgon2MemoryKib;
inline constexpr std::uint32_t kArgonPasses = iam::kArgon2Passes;
inline constexpr std::uint32_t kArgonLanes = iam::kArgon2Lanes;
inline constexpr std::size_t kSaltBytes = iam::kArgon2SaltLength;
inline constexpr std::size_t kHashBytes = iam::kArgon2HashLength;
inline constexpr std::size_t kPhcLength = 97;

using iam::parse_phc;
using iam::PhcString;

// The Argon2id PHC string of `password` with a fresh salt from the operating system.
std::expected<std::string, std::string> hash_password(std::string_view password);
// The same with a given salt.
std::expected<std::string, std::string> hash_password_with_salt(std::string_view password,
                                                                std::span<const std::uint8_t> salt);

// Recomputes the hash with what `phc` carries and compares it in constant time.
bool verify_password(const PhcString& phc, std::string_view password);

}  // namespace tolvane::desktop::commands
