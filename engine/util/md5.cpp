// MD5 as RFC 1321 gives it: the message padded with 0x80, zeros and its bit length (64-bit little
// endian) to a multiple of 64 bytes, then four rounds of 16 steps over each block.
#include "engine/util/md5.h"

#include <cstring>

#include "engine/util/encoding.h"

namespace tolvane::util {
namespace {

// Step i of block adds entry i, so the order of the table matters as much as its values.
constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation of step i: each row of 16 steps repeats four amounts, so step 17 rotates by 9. All
// lie between 4 and 23, inside the range rotl needs.
constexpr std::array<std::uint32_t, 64> kShift = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
    14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
std::uint32_t rotl(std::uint32_t x, std::uint32_t n) { return (x << n) | (x >> (32 - n)); }

// Folds the 64 bytes at p into the running state h; the caller guarantees that all 64 are
// readable.
void block(std::array<std::uint32_t, 4>& h, const std::uint8_t* p) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are assembled byte by byte, lowest first, so the result does not depend on the host's
    // byte order or on the alignment of p.
    m[i] = std::uint32_t{p[4 * i]} | std::uint32_t{p[4 * i + 1]} << 8 |
           std::uint32_t{p[4 * i + 2]} << 16 | std::uint32_t{p[4 * i + 3]} << 24;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (std::uint32_t i = 0; i < 64; ++i) {
    std::uint32_t f = 0;
    std::uint32_t g = 0;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // The multipliers 5, 3 and 7 are coprime to 16, so each round still reads every word once,
      // in another order: here i = 16 gives 81 % 16 = 1 and i = 17 gives 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Computed before the registers shift, because it needs the old a and b. The sums wrap modulo
    // 2^32, as the algorithm requires.
    const std::uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the state it started from, not stored over it; the next block
  // continues from the sum.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

}  // namespace

std::array<std::uint8_t, 16> md5(std::string_view bytes) {
  std::array<std::uint32_t, 4> h = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t full = bytes.size() / 64;
  for (std::size_t i = 0; i < full; ++i) block(h, data + 64 * i);

  std::uint8_t tail[128] = {};
  const std::size_t rest = bytes.size() % 64;
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (rest != 0) std::memcpy(tail, data + 64 * full, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes need 9 bytes after the rest: 55 + 9 = 64 still fits one
  // block, while 56 spills into a second.
  const std::size_t tail_len = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The length goes into the last 8 bytes, lowest byte first: 3 input bytes are 24 bits, so
  // tail[56] is 0x18 and the other seven are 0.
  for (int i = 0; i < 8; ++i) tail[tail_len - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  block(h, tail);
  if (tail_len == 128) block(h, tail + 64);

  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (8 * j));
  return out;
}

std::string md5_hex(std::string_view bytes) {
  const auto digest = md5(bytes);
  return hex_encode(std::span<const std::uint8_t>(digest));
}

}  // namespace tolvane::util
