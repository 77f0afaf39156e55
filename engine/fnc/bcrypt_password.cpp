/*
 * Makes and checks bcrypt texts through one helper, bcrypt_run, which hashes a password under a
 * setting (tag, cost and salt) and returns the setting followed by the hash. Generating builds a
 * new setting from random bytes; comparing takes the setting out of the stored text, hashes again
 * and compares only the hash parts. The stored text is fully parsed before the library sees any of
 * it. Failures are reported by value: an empty string from generating, false from comparing.
 */
#include "engine/fnc/bcrypt_password.h"

#include <crypt.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/util/constant_time.h"
#include "engine/util/random.h"

namespace tolvane::fnc {
namespace {

// The cost is a power of two: 12 means 4096 rounds of key setup, and each step up doubles the
// time.
constexpr unsigned kBcryptCost = 12;
// Bounds the work a stored text can ask for: 16 means 65536 rounds, sixteen times the cost used
// for new hashes.
constexpr unsigned kBcryptMaxCost = 16;
// Six bits a character: 22 characters hold 132 bits, enough for the 128 of a 16-byte salt.
constexpr std::size_t kBcryptSaltChars = 22;
// Together with a 29-character setting ("$2b$12$" is 7, the salt 22) this makes a text of 60
// characters.
constexpr std::size_t kBcryptHashChars = 31;
constexpr std::size_t kBcryptKeyBytes = 72;
constexpr std::string_view kBcryptAlphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// bcrypt over `setting` ("$2b$12$" and the salt): the whole text, or nothing when refused.
std::optional<std::string> bcrypt_run(std::string_view password, const std::string& setting) {
  // Only the first 72 bytes count; cut here so a long password is never refused by the library.
  std::string key(password.substr(0, std::min(password.size(), kBcryptKeyBytes)));
  // crypt_data is a large structure, so it lives on the heap rather than the stack. make_unique
  // also zeroes it, the state crypt_r needs before its first use.
  auto data = std::make_unique<crypt_data>();
  // The result points into the crypt_data block, so it has to be copied into a string before that
  // block is released on return.
  const char* out = crypt_r(key.c_str(), setting.c_str(), data.get());
  // The library reports failure either as null or as a short text starting with '*', which no
  // valid setting starts with.
  if (out == nullptr || out[0] == '*') return std::nullopt;
  std::string text(out);
  // This exact length is what lets bcrypt_compare cut the setting off the front and be left with
  // the 31 hash characters.
  if (text.size() != setting.size() + kBcryptHashChars) return std::nullopt;
  return text;
}

}  // namespace

// Each call draws its own salt, so the same password gives a different text every time and two
// results cannot be compared directly. An empty string means failure; password_generate turns it
// into an error.
std::string bcrypt_generate(std::string_view password) {
  std::array<std::uint8_t, 16> salt{};
  util::random_fill(salt);
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  if (crypt_gensalt_rn("$2b$", kBcryptCost, reinterpret_cast<const char*>(salt.data()), static_cast<int>(salt.size()),
                       setting.data(), static_cast<int>(setting.size())) == nullptr) {
    return {};
  }
  // The setting buffer is NUL-terminated by the library, so it converts to a string that ends
  // after the salt.
  return bcrypt_run(password, setting.data()).value_or(std::string{});
}

// The stored text comes first and the password second, the order of the PasswordCompare pointer
// type. Both are string views, so swapping them would still compile.
bool bcrypt_compare(std::string_view text, std::string_view password) {
  // "$" tag "$" cost "$" then exactly 22 + 31 characters.
  if (text.size() < 4 || text[0] != '$' || text[3] != '$') return false;
  // The tag is kept as written and goes back into the setting, since the result must be computed
  // under the variant that made the stored hash.
  const std::string_view tag = text.substr(1, 2);
  if (tag != "2a" && tag != "2b" && tag != "2x" && tag != "2y") return false;
  const std::size_t cost_end = text.find('$', 4);
  // The cost must have one or two digits. In "$2b$12$" the closing '$' is at index 6; at index 4
  // the cost would be empty, and past 6 it would be too long. The number is therefore at most 99
  // and cannot overflow.
  if (cost_end == std::string_view::npos || cost_end == 4 || cost_end > 6) return false;
  unsigned cost = 0;
  for (char c : text.substr(4, cost_end - 4)) {
    if (c < '0' || c > '9') return false;
    cost = cost * 10 + static_cast<unsigned>(c - '0');
  }
  // What follows the third '$' is salt and hash with no separator, so only the total of 53
  // characters can be checked before splitting by position.
  const std::string_view rest = text.substr(cost_end + 1);
  if (rest.size() != kBcryptSaltChars + kBcryptHashChars) return false;
  // Keeps a '$', a NUL or any other foreign character out of the setting that is rebuilt below.
  if (!std::ranges::all_of(rest, [](char c) { return kBcryptAlphabet.find(c) != std::string_view::npos; })) {
    return false;
  }
  // Must stay ahead of bcrypt_run: once hashing has started, the cost is already being paid.
  if (cost > kBcryptMaxCost) return false;
  // The cost is written with two digits whatever the stored text had, so "$2b$5$" is hashed under
  // "$2b$05$".
  const std::string setting = fmt::format("${}${:02}${}", tag, cost, rest.substr(0, kBcryptSaltChars));
  const auto again = bcrypt_run(password, setting);
  // Only the hash parts are compared. The setting's own length is used to cut the new text,
  // because the stored one is a character shorter when its cost has a single digit.
  return again &&
         util::constant_time_equal(std::string_view(*again).substr(setting.size()), rest.substr(kBcryptSaltChars));
}

}  // namespace tolvane::fnc
