#include "engine/sql/value/ulid.h"

#include <chrono>

#include "engine/util/random.h"

namespace tolvane::sql {

std::string ulid_text(std::uint64_t unix_ms, const std::array<std::uint8_t, 10>& random) {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  // 128 bits as two halves: the top 48 bits of time, then the randomness.
  std::uint64_t hi = (unix_ms & 0xFFFF'FFFF'FFFFull) << 16 | std::uint64_t(random[0]) << 8 | random[1];
  std::uint64_t lo = 0;
  for (std::size_t i = 2; i < 10; ++i) lo = lo << 8 | random[i];
  std::string out(26, '0');
  // 26 five-bit groups from the least significant end; the first group holds the top 3 bits.
  for (int i = 25; i >= 0; --i) {
    out[std::size_t(i)] = kAlphabet[lo & 0x1F];
    lo = lo >> 5 | (hi & 0x1F) << 59;
    hi >>= 5;
  }
  return out;
}

std::string ulid_new() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  std::array<std::uint8_t, 10> random{};
  util::random_fill(random);
  return ulid_text(ms < 0 ? 0 : std::uint64_t(ms), random);
}

}  // namespace tolvane::sql
