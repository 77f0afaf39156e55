/*
 * Each 8-byte word is mixed into four state words with one round, then a last word carries the
 * leftover bytes and the length, and three more rounds finish the hash.
 */
#include "engine/util/sip_hash.h"

#include <cstddef>

namespace tolvane::util {

namespace {

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

}  // namespace

std::uint64_t sip_hash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
  std::uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
  std::uint64_t v3 = k1 ^ 0x7465646279746573ull;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    // Reads the word lowest byte first on any host; the unsigned cast stops bytes from 0x80 up
    // from sign-extending over the others.
    for (int j = 7; j >= 0; --j) m = m << 8 | static_cast<std::uint8_t>(bytes[i + std::size_t(j)]);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // At most 7 bytes are left over, so they never reach the top byte: for n = 11, three bytes fill
  // bits 0 to 23 and 11 sits in bits 56 to 63.
  std::uint64_t last = std::uint64_t(n & 0xFF) << 56;
  for (std::size_t j = 0; i + j < n; ++j) last |= std::uint64_t(static_cast<std::uint8_t>(bytes[i + j])) << (8 * j);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace tolvane::util
