/*
 * Derives and checks PBKDF2 password hashes through OpenSSL. Both directions share pbkdf2_raw:
 * generating feeds it a new salt and the fixed defaults, checking feeds it the salt, rounds and
 * length read from the stored string and compares the outcome. The algorithm name and the
 * parameters i and l written by the one are what the other looks for, so they must change
 * together.
 */
#include "engine/fnc/pbkdf2_password.h"

#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/iam/types/phc_string.h"
#include "engine/util/constant_time.h"
#include "engine/util/random.h"

namespace tolvane::fnc {
namespace {

// Also the fallback for a stored string without i, so a new value changes how such strings are
// checked. It must not exceed kPbkdf2MaxRounds, or new hashes would be refused.
constexpr std::uint32_t kPbkdf2Rounds = 600000;
constexpr std::uint32_t kPbkdf2Length = 32;
constexpr std::uint32_t kPbkdf2MaxRounds = 2400000;
constexpr std::uint32_t kPbkdf2MaxLength = 128;

std::optional<std::vector<std::uint8_t>> pbkdf2_raw(const EVP_MD* md, std::string_view password,
                                                    const std::vector<std::uint8_t>& salt, std::uint32_t rounds,
                                                    std::size_t length) {
  std::vector<std::uint8_t> out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        static_cast<int>(rounds), md, static_cast<int>(out.size()), out.data()) != 1) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string pbkdf2_generate(std::string_view password) {
  std::vector<std::uint8_t> salt = util::random_bytes(16);
  auto hash = pbkdf2_raw(EVP_sha256(), password, salt, kPbkdf2Rounds, kPbkdf2Length);
  // An empty string is the only sign that the derivation failed.
  if (!hash) return {};
  iam::PhcString phc{"pbkdf2-sha256",
                     std::nullopt,
                     {{"i", std::to_string(kPbkdf2Rounds)}, {"l", std::to_string(kPbkdf2Length)}},
                     std::move(salt),
                     std::move(*hash)};
  return phc.to_string();
}

bool pbkdf2_compare(std::string_view text, std::string_view password) {
  const auto phc = iam::parse_phc(text);
  if (!phc || !phc->salt || !phc->hash || phc->version) return false;
  const EVP_MD* md = phc->id == "pbkdf2-sha256" ? EVP_sha256() : phc->id == "pbkdf2-sha512" ? EVP_sha512() : nullptr;
  if (!md) return false;
  std::uint32_t rounds = kPbkdf2Rounds;
  // Without l the length is that of the stored hash, so the equality test below holds by itself.
  std::size_t length = phc->hash->size();
  for (const auto& [name, value] : phc->params) {
    const auto n = iam::phc_decimal(value);
    if (!n) return false;
    if (name == "i") {
      rounds = *n;
    } else if (name == "l") {
      length = *n;
    } else {
      return false;
    }
  }
  // Runs before the derivation because its cost grows with both values. A string with l=32 but a
  // 20-byte hash is refused here.
  if (rounds == 0 || rounds > kPbkdf2MaxRounds || length > kPbkdf2MaxLength || length != phc->hash->size()) {
    return false;
  }
  const auto again = pbkdf2_raw(md, password, *phc->salt, rounds, length);
  return again && util::constant_time_equal(*again, *phc->hash);
}

}  // namespace tolvane::fnc
