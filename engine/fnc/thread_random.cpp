/*
 * Makes 16 random words at a time and hands them out one by one, so one cipher run serves 16
 * draws. A 64-bit draw joins two 32-bit ones, and the ranged draws map 64-bit values onto a closed
 * range by rejection. Keying happens inside the first refill, so no call has to come before
 * another.
 */
#include "engine/fnc/thread_random.h"

#include <array>
#include <cstring>
#include <span>

#include "engine/util/random.h"

namespace tolvane::fnc {
namespace chacha {
namespace {

constexpr std::size_t kReseedAfter = 64 * 1024;  // bytes

std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void quarter(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
}

class Generator {
 public:
  std::uint32_t next() {
    if (used_ == block_.size()) refill();
    return block_[used_++];
  }

 private:
  void rekey() {
    std::array<std::uint8_t, 40> seed{};
    util::random_fill(seed);
    state_[0] = 0x61707865;
    state_[1] = 0x3320646e;
    state_[2] = 0x79622d32;
    state_[3] = 0x6b206574;
    std::memcpy(&state_[4], seed.data(), 32);  // key
    state_[12] = 0;
    state_[13] = 0;
    std::memcpy(&state_[14], seed.data() + 32, 8);  // nonce
    since_key_ = 0;
    keyed_ = true;
  }
  void refill() {
    // A key serves 1,024 blocks of 64 bytes, and the check comes before the block is made.
    if (!keyed_ || since_key_ >= kReseedAfter) rekey();
    std::array<std::uint32_t, 16> x = state_;
    for (int i = 0; i < 6; ++i) {  // 12 rounds: a column and a diagonal round each time
      quarter(x, 0, 4, 8, 12); quarter(x, 1, 5, 9, 13); quarter(x, 2, 6, 10, 14); quarter(x, 3, 7, 11, 15);
      quarter(x, 0, 5, 10, 15); quarter(x, 1, 6, 11, 12); quarter(x, 2, 7, 8, 13); quarter(x, 3, 4, 9, 14);
    }
    // Adding the input state back stops the rounds from being run backwards to the key.
    for (std::size_t i = 0; i < 16; ++i) block_[i] = x[i] + state_[i];
    if (++state_[12] == 0) ++state_[13];
    since_key_ += 64;
    used_ = 0;
  }

  std::array<std::uint32_t, 16> state_{};
  std::array<std::uint32_t, 16> block_{};
  // Starts as used up, so the first next() refills.
  std::size_t used_ = 16;
  std::size_t since_key_ = 0;
  bool keyed_ = false;
};

Generator& generator() {
  thread_local Generator g;
  return g;
}

// Uniform in [0, span] by rejection from the top of the 64-bit range.
std::uint64_t below_or_equal(std::uint64_t span) {
  // Here span + 1 would wrap to 0 and the modulo would divide by zero.
  if (span == UINT64_MAX) return thread_random_u64();
  const std::uint64_t bound = span + 1;
  // For bound 10, 2^64 leaves 6 over, so the top 6 values are refused. The outer modulo gives 0
  // when bound divides 2^64.
  const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % bound + 1) % bound;  // last accepted value
  for (;;) {
    const std::uint64_t v = thread_random_u64();
    if (v <= limit) return v % bound;
  }
}

}  // namespace
}  // namespace chacha

std::uint32_t thread_random_u32() { return chacha::generator().next(); }

std::uint64_t thread_random_u64() {
  const std::uint64_t hi = chacha::generator().next();
  return (hi << 32) | chacha::generator().next();
}

std::int64_t thread_random_between(std::int64_t lo, std::int64_t hi) {
  // Unsigned subtraction keeps INT64_MIN to INT64_MAX from overflowing; -3 to 4 gives 7.
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + chacha::below_or_equal(span));
}

std::uint64_t thread_random_between(std::uint64_t lo, std::uint64_t hi) { return lo + chacha::below_or_equal(hi - lo); }

}  // namespace tolvane::fnc
