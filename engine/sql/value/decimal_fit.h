// The one routine that brings an exact intermediate of the decimal arithmetic into range (fit): it
// drops fraction digits with ties-to-even rounding, so every operation rounds the same way and
// rounds only once. Beside it the door to Decimal's private parts that the implementation uses.
//
// Internal to the decimal implementation (decimal*.cpp). Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/value/decimal.h"
#include "engine/sql/value/decimal_wide.h"

namespace tolvane::sql {

// The implementation's door to Decimal's private parts.
struct DecimalAccess {
  using u128 = decimal_detail::u128;

  static u128 coef(const Decimal& d) {
    return (u128(d.hi_) << 64) | (u128(d.mid_) << 32) | u128(d.lo_);
  }
  // c < 2^96, scale <= 28.
  static Decimal make(u128 c, std::uint32_t scale, bool negative) {
    return Decimal((scale << Decimal::kScaleShift) | (negative ? Decimal::kSignBit : 0u),
                   static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c >> 32),
                   static_cast<std::uint32_t>(c >> 64));
  }
};

namespace decimal_detail {

inline constexpr u128 kCoefLimit = u128(1) << 96;
inline constexpr int kScaleCap = static_cast<int>(Decimal::kMaxScale);

// The exact value n / 10^scale (plus, when `sticky`, some non-zero digits below n's last one) brought
// into range: fraction digits are dropped until the scale is at most 28 and the coefficient fits,
// then the last drop is rounded to nearest, ties to even. None when the integer part does not fit.
// `sticky` may be set only when n itself does not fit, so that at least one digit is dropped.
template <int N>
std::optional<Decimal> fit(Wide<N> n, std::int64_t scale, bool negative, bool sticky = false) {
  if (scale - kScaleCap > 20 * N) return DecimalAccess::make(0, kScaleCap, negative);  // n < 10^(20N): rounds to 0
  unsigned last = 0;
  bool dropped = false;
  for (;;) {
    while (scale > kScaleCap || !n.fits96()) {
      if (scale == 0) return std::nullopt;
      sticky = sticky || last != 0;
      last = static_cast<unsigned>(n.divmod_small(10));
      --scale;
      dropped = true;
    }
    if (!dropped) break;
    const bool up = last > 5 || (last == 5 && (sticky || n.is_odd()));
    if (!up) break;
    Wide<N> m = n;
    m.add_small(1);
    if (m.fits96()) {
      n = m;
      break;
    }
    // Rounding up reached 2^96: drop one more digit, still rounding from the exact value.
    if (scale == 0) return std::nullopt;
    sticky = sticky || last != 0;
    last = static_cast<unsigned>(n.divmod_small(10));
    --scale;
  }
  return DecimalAccess::make(n.low128(), static_cast<std::uint32_t>(scale), negative);
}

// The decimal nearest to m / 2^k (k >= 0), with the most fraction digits that fit, trailing zeros
// removed. m must stay below 2^160 so that m * 10^28 fits.
std::optional<Decimal> from_binary(W256 m, int k, bool negative);

}  // namespace decimal_detail
}  // namespace tolvane::sql
