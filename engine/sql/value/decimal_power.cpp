// Decimal powers and square roots. Integer exponents multiply exactly, rounding each product;
// fractional exponents go through e^(y ln x), with logarithm and exponential computed in binary
// fixed point with 116 fraction bits, well beyond the 28 digits of the result.
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/sql/value/decimal.h"
#include "engine/sql/value/decimal_fit.h"
#include "engine/sql/value/decimal_wide.h"

namespace tolvane::sql {

using namespace decimal_detail;

namespace {

using A = DecimalAccess;

constexpr int kFrac = 116;                 // fraction bits
constexpr u128 kOne = u128(1) << kFrac;

// (a * b) / 2^kFrac, rounded; the product must fit 128 bits after the shift.
u128 fmul(u128 a, u128 b) {
  W256 p = W256::from(a);
  mul_u128(p, b);
  p = shr_round(p, kFrac);
  return p.low128();
}

// ln(y) for 1 <= y <= 2 (in fixed point): 2 * atanh((y - 1) / (y + 1)).
u128 ln_1_to_2(u128 y) {
  W256 num = W256::from(y - kOne);
  num.shl(kFrac);
  num.divmod_u128(y + kOne);
  const u128 z = num.low128();
  const u128 z2 = fmul(z, z);
  u128 term = z;
  u128 sum = z;
  for (std::uint64_t k = 3; k < 400; k += 2) {
    term = fmul(term, z2);
    if (term == 0) break;
    sum += term / k;
  }
  return 2 * sum;
}

struct LogConstants {
  i128 ln2;
  i128 ln10;
};

const LogConstants& log_constants() {
  static const LogConstants c = [] {
    const u128 ln2 = ln_1_to_2(2 * kOne);
    const u128 ln_1_25 = ln_1_to_2(kOne + kOne / 4);
    return LogConstants{static_cast<i128>(ln2), static_cast<i128>(3 * ln2 + ln_1_25)};
  }();
  return c;
}

// ln(c / 10^s) for c >= 1: c = 2^(L-1) * y with y in [1, 2).
i128 ln_fixed(u128 c, int s) {
  const auto& k = log_constants();
  const int l = bit_length(c);
  const u128 y = c << (kFrac - (l - 1));
  return static_cast<i128>(l - 1) * k.ln2 + static_cast<i128>(ln_1_to_2(y)) -
         static_cast<i128>(s) * k.ln10;
}

// e^t for |t| < 256 (fixed point): t = n ln2 + r with 0 <= r < ln2, e^r by its series.
std::optional<Decimal> exp_fixed(i128 t) {
  const i128 ln2 = log_constants().ln2;
  i128 n = t / ln2;
  i128 r = t - n * ln2;
  if (r < 0) {
    r += ln2;
    --n;
  }
  if (n >= 96) return std::nullopt;  // at least 2^96
  u128 sum = kOne;
  u128 term = kOne;
  for (std::uint64_t k = 1; k < 200; ++k) {
    term = fmul(term, static_cast<u128>(r)) / k;
    if (term == 0) break;
    sum += term;
  }
  return from_binary(W256::from(sum), kFrac - static_cast<int>(n), false);
}

// x^y for x > 0 (normalised, not 1) and any y: e^(y ln x).
std::optional<Decimal> exp_ln(u128 xc, int xs, const Decimal& y) {
  const i128 lnx = ln_fixed(xc, xs);
  const bool t_negative = (lnx < 0) != y.is_sign_negative();
  W256 prod = W256::from(A::coef(y));
  mul_u128(prod, static_cast<u128>(lnx < 0 ? -lnx : lnx));  // < 2^96 * 2^124
  const u128 div = kPow10[y.scale()];
  const u128 rem = prod.divmod_u128(div);
  if (rem >= div - rem) prod.add_small(1);
  const W256 limit = [] {
    W256 l;
    l.set_bit(kFrac + 8);  // |t| >= 256
    return l;
  }();
  if (prod >= limit) {
    if (t_negative) return Decimal::zero();  // far below the smallest digit
    return std::nullopt;
  }
  const auto mag = static_cast<i128>(prod.low128());
  return exp_fixed(t_negative ? -mag : mag);
}

// Integer square root: floor(sqrt(n)) and n - root^2.
W192 isqrt(W192 n, W192& rem) {
  W192 root;
  const int len = n.bit_length();
  if (len == 0) {
    rem = n;
    return root;
  }
  W192 bit;
  bit.set_bit((len - 1) & ~1);
  while (!bit.is_zero()) {
    W192 t = root;
    t.add(bit);
    root.shr(1);
    if (n >= t) {
      n.sub(t);
      root.add(bit);
    }
    bit.shr(2);
  }
  rem = n;
  return root;
}

std::optional<Decimal> pow_unsigned(Decimal base, std::uint64_t k) {
  Decimal result = Decimal::one();
  for (;;) {
    if ((k & 1) != 0) {
      auto r = result.checked_mul(base);
      if (!r) return std::nullopt;
      result = *r;
    }
    k >>= 1;
    if (k == 0) return result;
    // |base| >= 1 whenever squaring overflows, so the result would overflow as well.
    auto sq = base.checked_mul(base);
    if (!sq) return std::nullopt;
    base = *sq;
  }
}

}  // namespace

std::optional<Decimal> Decimal::checked_powi(std::int64_t exponent) const {
  if (exponent == 0) return one();
  const std::uint64_t k =
      exponent < 0 ? 0 - static_cast<std::uint64_t>(exponent) : static_cast<std::uint64_t>(exponent);
  if (exponent > 0) return pow_unsigned(*this, k);
  if (is_zero()) return std::nullopt;
  if (abs() < one()) {
    // 1 / x is at least 1, so its powers lose no relative precision.
    auto inv = one().checked_div(*this);
    if (!inv) return std::nullopt;
    return pow_unsigned(*inv, k);
  }
  auto p = pow_unsigned(*this, k);
  if (!p) return zero();  // |x^k| >= 2^96: the reciprocal is below half the smallest digit
  return one().checked_div(*p);
}

std::optional<Decimal> Decimal::checked_powf(double exponent) const {
  if (exponent >= -9223372036854775808.0 && exponent < 9223372036854775808.0 &&
      exponent == std::trunc(exponent))
    return checked_powi(static_cast<std::int64_t>(exponent));
  if (auto e = from_f64(exponent)) return checked_powd(*e);
  // NaN, an infinity or a huge exponent: the float power's rules decide.
  return from_f64(std::pow(to_f64(), exponent));
}

std::optional<Decimal> Decimal::checked_powd(const Decimal& exponent) const {
  const bool integral = exponent.is_integer();
  if (integral)
    if (auto k = exponent.to_i64()) return checked_powi(*k);
  if (is_zero()) {
    if (exponent.is_sign_negative()) return std::nullopt;
    return zero();
  }
  bool odd = false;
  if (is_sign_negative()) {
    if (!integral) return std::nullopt;  // no real result
    odd = ((A::coef(exponent) / kPow10[exponent.scale()]) & 1) != 0;
  }
  const Decimal x = abs().normalize();
  if (x == one()) return odd ? one().neg() : one();
  auto r = exp_ln(A::coef(x), static_cast<int>(x.scale()), exponent);
  if (!r) return std::nullopt;
  return odd ? r->neg() : *r;
}

std::optional<Decimal> Decimal::sqrt() const {
  if (is_zero()) return zero();
  if (is_sign_negative()) return std::nullopt;
  const int s = static_cast<int>(scale());
  // sqrt(c / 10^s) = sqrt(c * 10^(2t - s)) / 10^t for the finest scale t that fits.
  for (int t = kScaleCap; 2 * t >= s; --t) {
    W192 n = W192::from(A::coef(*this));
    if (!mul_pow10(n, 2 * t - s)) continue;
    W192 rem;
    W192 root = isqrt(n, rem);
    if (rem > root) root.add_small(1);  // n > root^2 + root: above root + 1/2
    if (!root.fits96()) continue;
    return A::make(root.low128(), static_cast<std::uint32_t>(t), false).normalize();
  }
  return std::nullopt;  // not reached: t = ceil(s / 2) always fits
}

}  // namespace tolvane::sql
