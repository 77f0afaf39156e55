// Argon2 password hashes as PHC strings. New hashes are Argon2id, version 19, m=19456 KiB, t=2,
// p=1, a 16-byte salt from the operating system's random source and a 32-byte output. Checking
// takes Argon2d, Argon2i and Argon2id strings, but refuses before any hashing a string that asks
// for more than m=77824, t=8 or p=4, so a stored hash cannot make a check arbitrarily costly.
// Slow by design: callers run these off the threads that serve queries. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::iam {

inline constexpr std::uint32_t kArgon2MaxMemoryKib = 77824;
inline constexpr std::uint32_t kArgon2MaxPasses = 8;
inline constexpr std::uint32_t kArgon2MaxLanes = 4;

// The PHC string of a fresh hash of the password's bytes; empty only if the hasher fails.
std::string argon2_generate(std::string_view password);

// Whether `password` hashes to `phc`. Never fails: a malformed, unsupported or too costly string
// is false. The hashes are compared in constant time.
bool argon2_compare(std::string_view phc, std::string_view password);

}  // namespace tolvane::iam
