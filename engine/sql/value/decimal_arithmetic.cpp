// Decimal arithmetic: sums, differences and products exact before the one rounding (fit),
// quotients by long division, truncated remainders.
#include <algorithm>

#include "engine/sql/value/decimal.h"
#include "engine/sql/value/decimal_fit.h"
#include "engine/sql/value/decimal_wide.h"

namespace tolvane::sql {

using namespace decimal_detail;

namespace {

using A = DecimalAccess;

std::optional<Decimal> add_signed(const Decimal& a, const Decimal& b, bool b_negative) {
  const int sa = static_cast<int>(a.scale());
  const int sb = static_cast<int>(b.scale());
  const int s = std::max(sa, sb);
  W192 x = W192::from(A::coef(a));
  W192 y = W192::from(A::coef(b));
  mul_pow10(x, s - sa);  // below 2^96 * 10^28: always fits
  mul_pow10(y, s - sb);
  bool negative = a.is_sign_negative();
  if (negative == b_negative) {
    x.add(y);
  } else if (x >= y) {
    x.sub(y);
  } else {
    y.sub(x);
    x = y;
    negative = b_negative;
  }
  if (x.is_zero()) negative = false;
  return fit(x, s, negative);
}

}  // namespace

std::optional<Decimal> Decimal::checked_add(const Decimal& o) const {
  return add_signed(*this, o, o.is_sign_negative());
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& o) const {
  return add_signed(*this, o, !o.is_sign_negative());
}

std::optional<Decimal> Decimal::checked_mul(const Decimal& o) const {
  W192 p = W192::from(A::coef(*this));
  mul_u128(p, A::coef(o));  // below 2^192
  const bool negative = is_sign_negative() != o.is_sign_negative() && !p.is_zero();
  return fit(p, scale() + o.scale(), negative);
}

std::optional<Decimal> Decimal::checked_div(const Decimal& o) const {
  if (o.is_zero()) return std::nullopt;
  const u128 a = A::coef(*this);
  const u128 b = A::coef(o);
  const int sa = static_cast<int>(scale());
  const int sb = static_cast<int>(o.scale());
  // Long division, one decimal digit at a time; the remainder stays below b < 2^96.
  u128 q = a / b;
  u128 r = a % b;
  for (int i = 0; i < sb - sa; ++i) {  // the divisor's extra fraction digits
    const u128 r10 = r * 10;
    q = q * 10 + r10 / b;
    r = r10 % b;
    if (q >= kCoefLimit) return std::nullopt;
  }
  int s = std::max(0, sa - sb);
  while (r != 0 && s < kScaleCap) {
    const u128 r10 = r * 10;
    const u128 next = q * 10 + r10 / b;
    if (next >= kCoefLimit) break;
    q = next;
    r = r10 % b;
    ++s;
  }
  if (r != 0 && (r > b - r || (r == b - r && (q & 1) != 0))) {
    if (q + 1 < kCoefLimit) {
      ++q;
    } else {
      // q is 2^96 - 1 and the exact quotient lies above it: one digit fewer. The dropped digit
      // is 5 and the remainder non-zero, so this rounds up.
      if (s == 0) return std::nullopt;
      q = q / 10 + 1;
      --s;
    }
  }
  const bool negative = is_sign_negative() != o.is_sign_negative() && q != 0;
  return A::make(q, static_cast<std::uint32_t>(s), negative);
}

std::optional<Decimal> Decimal::checked_rem(const Decimal& o) const {
  if (o.is_zero()) return std::nullopt;
  const u128 a = A::coef(*this);
  const u128 b = A::coef(o);
  const int sa = static_cast<int>(scale());
  const int sb = static_cast<int>(o.scale());
  u128 r = 0;
  if (sa <= sb) {
    // (a * 10^k) mod b, digit by digit.
    r = a % b;
    for (int i = 0; i < sb - sa; ++i) r = (r * 10) % b;
  } else {
    W192 bb = W192::from(b);
    mul_pow10(bb, sa - sb);
    r = bb.fits128() && bb.low128() <= a ? a % bb.low128() : a;
  }
  const bool negative = is_sign_negative() && r != 0;
  return A::make(r, static_cast<std::uint32_t>(std::max(sa, sb)), negative);
}

}  // namespace tolvane::sql
