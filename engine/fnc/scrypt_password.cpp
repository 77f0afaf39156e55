/*
 * Turns a password into a PHC string and checks a password against one. Both directions run
 * through scrypt_raw: scrypt_generate calls it with the fixed costs below and a fresh salt,
 * scrypt_compare with the salt, costs and output length read from the string. Because the costs
 * travel in the string, raising the constants for new hashes leaves earlier ones checkable as long
 * as they stay under the maxima.
 */
#include "engine/fnc/scrypt_password.h"

#include <openssl/evp.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/iam/types/phc_string.h"
#include "engine/util/constant_time.h"
#include "engine/util/random.h"

namespace tolvane::fnc {
namespace {

constexpr std::uint32_t kScryptLogN = 17;
constexpr std::uint32_t kScryptR = 8;
constexpr std::uint32_t kScryptP = 1;
constexpr std::size_t kScryptLength = 32;
constexpr std::uint32_t kScryptMaxLogN = 19;
constexpr std::uint32_t kScryptMaxR = 16;
constexpr std::uint32_t kScryptMaxP = 4;
constexpr std::size_t kScryptMaxOutput = 64;

std::optional<std::vector<std::uint8_t>> scrypt_raw(std::string_view password, const std::vector<std::uint8_t>& salt,
                                                    std::uint32_t log_n, std::uint32_t r, std::uint32_t p,
                                                    std::size_t length) {
  // The shift needs log_n below 64; scrypt_compare refuses anything above 19 before it gets here.
  // With log_n = 17, r = 8 and p = 1, n is 131072 and maxmem is 1024 * 131075 + 4096 = 134224896
  // bytes.
  const std::uint64_t n = std::uint64_t{1} << log_n;
  // What the work itself takes (the V and B arrays) and a page more, so only the string's own
  // parameters bound the memory.
  const std::uint64_t maxmem = 128 * std::uint64_t{r} * (n + 2 + p) + 4096;
  std::vector<std::uint8_t> out(length);
  if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, r, p, maxmem, out.data(),
                     out.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string scrypt_generate(std::string_view password) {
  std::vector<std::uint8_t> salt = util::random_bytes(16);
  auto hash = scrypt_raw(password, salt, kScryptLogN, kScryptR, kScryptP, kScryptLength);
  // An empty string tells the caller that the derivation failed.
  if (!hash) return {};
  iam::PhcString phc{
      "scrypt",
      std::nullopt,
      {{"ln", std::to_string(kScryptLogN)}, {"r", std::to_string(kScryptR)}, {"p", std::to_string(kScryptP)}},
      std::move(salt),
      std::move(*hash)};
  return phc.to_string();
}

bool scrypt_compare(std::string_view text, std::string_view password) {
  const auto phc = iam::parse_phc(text);
  if (!phc || phc->id != "scrypt" || phc->version || !phc->salt || !phc->hash) return false;
  // A parameter the string leaves out keeps its default, so changing these constants also changes
  // how such strings are checked.
  std::uint32_t log_n = kScryptLogN, r = kScryptR, p = kScryptP;
  for (const auto& [name, value] : phc->params) {
    const auto v = iam::phc_decimal(value);
    if (!v) return false;
    if (name == "ln") {
      log_n = *v;
    } else if (name == "r") {
      r = *v;
    } else if (name == "p") {
      p = *v;
    } else {
      return false;
    }
  }
  if (log_n == 0 || r == 0 || p == 0 || phc->hash->size() > kScryptMaxOutput) return false;
  if (log_n > kScryptMaxLogN || r > kScryptMaxR || p > kScryptMaxP) return false;
  const auto again = scrypt_raw(password, *phc->salt, log_n, r, p, phc->hash->size());
  return again && util::constant_time_equal(*again, *phc->hash);
}

}  // namespace tolvane::fnc
