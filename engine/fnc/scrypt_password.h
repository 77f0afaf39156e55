// scrypt password hashes as PHC strings. New hashes are "scrypt" with ln=17 (N = 131072), r=8,
// p=1 and 32 bytes of output over a 16-byte salt from the operating system's random source.
// Checking refuses before any hashing a string that asks for more than ln=19, r=16 or p=4, and
// hashes with a memory ceiling that follows the string's own parameters. Slow by design (N = 2^17
// with r = 8 takes 128 MiB); any thread.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::fnc {

std::string scrypt_generate(std::string_view password);
// Whether `password` hashes to `phc`; every fault of the string is false. Constant-time compare.
bool scrypt_compare(std::string_view phc, std::string_view password);

}  // namespace tolvane::fnc
