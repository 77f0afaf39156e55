// bcrypt password hashes: "$2b$12$" followed by 22 characters of salt (16 bytes from the operating
// system's random source) and 31 of hash, in bcrypt's own Base64. Checking takes the tags 2a, 2b,
// 2x and 2y and refuses before any hashing a cost above 16. bcrypt keys on at most the first 72
// bytes of the password with a NUL after it; the system's crypt library does the hashing, so a
// password is taken up to its first NUL byte. Slow by design; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::fnc {

std::string bcrypt_generate(std::string_view password);
// Whether `password` hashes to `text`; every fault of the text is false. Constant-time compare.
bool bcrypt_compare(std::string_view text, std::string_view password);

}  // namespace tolvane::fnc
