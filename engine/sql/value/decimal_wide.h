// Exact intermediates of the decimal arithmetic (decimal.h): small fixed-width unsigned integers,
// Wide<N> of N 64-bit limbs. A product of two coefficients needs 192 bits, two coefficients brought
// to a common scale need 190.
//
// Internal to the decimal implementation (decimal*.cpp). Plain values; thread-safe.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>

namespace tolvane::sql::decimal_detail {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr u128 pow10_u128(int k) {
  u128 r = 1;
  for (int i = 0; i < k; ++i) r *= 10;
  return r;
}

inline constexpr std::array<u128, 39> kPow10 = [] {
  std::array<u128, 39> t{};
  for (int i = 0; i < 39; ++i) t[i] = pow10_u128(i);
  return t;
}();

inline int bit_length(u128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi != 0) return 128 - std::countl_zero(hi);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// An unsigned integer of N 64-bit limbs, least significant first.
template <int N>
struct Wide {
  std::uint64_t w[N] = {};

  static Wide from(u128 v) {
    Wide r;
    r.w[0] = static_cast<std::uint64_t>(v);
    if constexpr (N > 1) r.w[1] = static_cast<std::uint64_t>(v >> 64);
    return r;
  }
  bool is_zero() const {
    for (auto x : w)
      if (x != 0) return false;
    return true;
  }
  bool fits96() const {
    for (int i = 2; i < N; ++i)
      if (w[i] != 0) return false;
    return (w[1] >> 32) == 0;
  }
  bool fits128() const {
    for (int i = 2; i < N; ++i)
      if (w[i] != 0) return false;
    return true;
  }
  u128 low128() const { return (u128(w[1]) << 64) | w[0]; }
  bool is_odd() const { return (w[0] & 1) != 0; }
  bool bit(int i) const { return ((w[i / 64] >> (i % 64)) & 1) != 0; }
  int bit_length() const {
    for (int i = N - 1; i >= 0; --i)
      if (w[i] != 0) return i * 64 + 64 - std::countl_zero(w[i]);
    return 0;
  }
  void set_bit(int i) { w[i / 64] |= std::uint64_t(1) << (i % 64); }

  // *this *= m; false (and *this unspecified) when the product does not fit.
  bool mul_small(std::uint64_t m) {
    u128 carry = 0;
    for (auto& x : w) {
      const u128 p = u128(x) * m + carry;
      x = static_cast<std::uint64_t>(p);
      carry = p >> 64;
    }
    return carry == 0;
  }
  bool add(const Wide& o) {
    std::uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
      const u128 s = u128(w[i]) + o.w[i] + carry;
      w[i] = static_cast<std::uint64_t>(s);
      carry = static_cast<std::uint64_t>(s >> 64);
    }
    return carry == 0;
  }
  bool add_small(std::uint64_t a) {
    Wide o;
    o.w[0] = a;
    return add(o);
  }
  // Requires *this >= o.
  void sub(const Wide& o) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < N; ++i) {
      const u128 d = u128(w[i]) - o.w[i] - borrow;
      w[i] = static_cast<std::uint64_t>(d);
      borrow = (d >> 64) != 0 ? 1 : 0;
    }
  }
  // *this /= d, answering the remainder; d > 0.
  std::uint64_t divmod_small(std::uint64_t d) {
    u128 rem = 0;
    for (int i = N - 1; i >= 0; --i) {
      const u128 cur = (rem << 64) | w[i];
      w[i] = static_cast<std::uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<std::uint64_t>(rem);
  }
  // *this /= d, answering the remainder; 0 < d < 2^127 so that the running remainder never
  // overflows when it is doubled.
  u128 divmod_u128(u128 d) {
    Wide q;
    u128 rem = 0;
    for (int i = N * 64 - 1; i >= 0; --i) {
      rem = (rem << 1) | (bit(i) ? 1 : 0);
      if (rem >= d) {
        rem -= d;
        q.set_bit(i);
      }
    }
    *this = q;
    return rem;
  }
  void shr(int k) {
    if (k <= 0) return;
    Wide r;
    const int q = k / 64;
    const int b = k % 64;
    for (int i = 0; i + q < N; ++i) {
      std::uint64_t v = w[i + q] >> b;
      if (b != 0 && i + q + 1 < N) v |= w[i + q + 1] << (64 - b);
      r.w[i] = v;
    }
    *this = r;
  }
  // Bits shifted beyond the top are lost; callers shift only values that fit.
  void shl(int k) {
    if (k <= 0) return;
    Wide r;
    const int q = k / 64;
    const int b = k % 64;
    for (int i = N - 1; i - q >= 0; --i) {
      std::uint64_t v = w[i - q] << b;
      if (b != 0 && i - q - 1 >= 0) v |= w[i - q - 1] >> (64 - b);
      r.w[i] = v;
    }
    *this = r;
  }
  // Any bit set below position k.
  bool any_below(int k) const {
    for (int i = 0; i < N && i * 64 < k; ++i) {
      const int top = k - i * 64;
      const std::uint64_t mask = top >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << top) - 1;
      if ((w[i] & mask) != 0) return true;
    }
    return false;
  }

  friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
    for (int i = N - 1; i >= 0; --i)
      if (a.w[i] != b.w[i]) return a.w[i] <=> b.w[i];
    return std::strong_ordering::equal;
  }
  friend bool operator==(const Wide& a, const Wide& b) = default;
};

using W192 = Wide<3>;
using W256 = Wide<4>;

// v *= 10^k; false when it does not fit.
template <int N>
bool mul_pow10(Wide<N>& v, int k) {
  constexpr std::uint64_t kChunk = 10000000000000000000ull;  // 10^19
  for (; k >= 19; k -= 19)
    if (!v.mul_small(kChunk)) return false;
  return v.mul_small(static_cast<std::uint64_t>(kPow10[k]));
}

// a * b for a full 128-bit b; false when it does not fit.
template <int N>
bool mul_u128(Wide<N>& a, u128 b) {
  Wide<N> high = a;
  if (!a.mul_small(static_cast<std::uint64_t>(b))) return false;
  const auto b_hi = static_cast<std::uint64_t>(b >> 64);
  if (b_hi == 0) return true;
  if (!high.mul_small(b_hi) || high.w[N - 1] != 0) return false;
  // a * b_lo + (a * b_hi) << 64
  for (int i = N - 1; i > 0; --i) high.w[i] = high.w[i - 1];
  high.w[0] = 0;
  return a.add(high);
}

// v / 2^k rounded to nearest, ties to even.
template <int N>
Wide<N> shr_round(Wide<N> v, int k) {
  if (k <= 0) return v;
  if (k > N * 64) return Wide<N>{};  // below one half
  const bool half = v.bit(k - 1);
  const bool sticky = v.any_below(k - 1);
  v.shr(k);
  if (half && (sticky || v.is_odd())) v.add_small(1);
  return v;
}

}  // namespace tolvane::sql::decimal_detail
