// PBKDF2 password hashes as PHC strings. New hashes are "pbkdf2-sha256" with i=600000 rounds and
// l=32 bytes of output over a 16-byte salt from the operating system's random source. Checking
// takes "pbkdf2-sha256" and "pbkdf2-sha512" strings and refuses before any hashing one that asks
// for more than 2400000 rounds or 128 bytes. Slow by design; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::fnc {

// The PHC string of a fresh hash of the password's bytes.
std::string pbkdf2_generate(std::string_view password);
// Whether `password` hashes to `phc`; every fault of the string is false. Constant-time compare.
bool pbkdf2_compare(std::string_view phc, std::string_view password);

}  // namespace tolvane::fnc
