#include "engine/iam/types/password_hash.h"

#include <argon2.h>

#include <array>
#include <cstdint>

#include "engine/util/random.h"

namespace tolvane::iam {
namespace {

constexpr std::uint32_t kPasses = 2;
constexpr std::uint32_t kMemoryKib = 19456;
constexpr std::uint32_t kLanes = 1;
constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kHashLength = 32;

}  // namespace

std::string hash_password(std::string_view password) {
  std::array<std::uint8_t, kSaltLength> salt{};
  util::random_fill(salt);
  const std::size_t length = argon2_encodedlen(kPasses, kMemoryKib, kLanes, kSaltLength, kHashLength, Argon2_id);
  std::string encoded(length, '\0');
  const int rc = argon2id_hash_encoded(kPasses, kMemoryKib, kLanes, password.data(), password.size(), salt.data(),
                                       salt.size(), kHashLength, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return {};
  encoded.resize(encoded.find('\0') == std::string::npos ? encoded.size() : encoded.find('\0'));
  return encoded;
}

}  // namespace tolvane::iam
