// Decimal arithmetic over a 96-bit coefficient.
//
// Exact intermediate results are held in small fixed-width unsigned integers (Wide<N>, N 64-bit
// limbs): a product of two coefficients needs 192 bits, two coefficients brought to a common scale
// need 190. One routine (fit) brings any exact intermediate into range by dropping fraction digits
// with ties-to-even rounding, so every operation rounds the same way and rounds only once.
//
// Logarithm and exponential (for powers with fractional exponents) are computed in binary fixed
// point with 116 fraction bits, well beyond the 28 digits of the result.
#include "engine/sql/value/decimal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace tolvane::sql {

using u128 = unsigned __int128;
using i128 = __int128;

namespace {

constexpr u128 kCoefLimit = u128(1) << 96;
constexpr int kScaleCap = static_cast<int>(Decimal::kMaxScale);

constexpr u128 pow10_u128(int k) {
  u128 r = 1;
  for (int i = 0; i < k; ++i) r *= 10;
  return r;
}

constexpr std::array<u128, 39> kPow10 = [] {
  std::array<u128, 39> t{};
  for (int i = 0; i < 39; ++i) t[i] = pow10_u128(i);
  return t;
}();

int bit_length(u128 v) {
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

}  // namespace

// The implementation's door to Decimal's private parts.
struct DecimalAccess {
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

namespace {

using A = DecimalAccess;

// The exact value n / 10^scale (plus, when `sticky`, some non-zero digits below n's last one) brought
// into range: fraction digits are dropped until the scale is at most 28 and the coefficient fits,
// then the last drop is rounded to nearest, ties to even. None when the integer part does not fit.
// `sticky` may be set only when n itself does not fit, so that at least one digit is dropped.
template <int N>
std::optional<Decimal> fit(Wide<N> n, std::int64_t scale, bool negative, bool sticky = false) {
  if (scale - kScaleCap > 20 * N) return A::make(0, kScaleCap, negative);  // n < 10^(20N): rounds to 0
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
  return A::make(n.low128(), static_cast<std::uint32_t>(scale), negative);
}

// The decimal nearest to m / 2^k (k >= 0), with the most fraction digits that fit, trailing zeros
// removed. m must stay below 2^160 so that m * 10^28 fits.
std::optional<Decimal> from_binary(W256 m, int k, bool negative) {
  for (int s = kScaleCap; s >= 0; --s) {
    W256 n = m;
    mul_pow10(n, s);
    const W256 q = shr_round(n, k);
    if (q.fits96()) return A::make(q.low128(), static_cast<std::uint32_t>(s), negative).normalize();
  }
  return std::nullopt;
}

// ---- text ----------------------------------------------------------------------------------

constexpr int kMaxKeptDigits = 56;  // 10^56 < 2^192; far more than a result can keep

// What a mantissa read from text holds: value = n * 10^dropped_int / 10^frac, plus non-zero
// digits beyond those kept when `sticky`.
struct Mantissa {
  W192 n;
  std::int64_t frac = 0;
  std::int64_t dropped_int = 0;
  int kept = 0;
  bool negative = false;
  bool sticky = false;
};

DecimalError invalid(std::string_view detail) { return {DecimalErrorKind::Invalid, detail}; }

// Reads [sign] digits ["." digits] from the front of `text`; answers where it stopped.
std::expected<std::size_t, DecimalError> read_mantissa(std::string_view text, Mantissa& m) {
  if (text.empty()) return std::unexpected(invalid("empty text"));
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    m.negative = text[0] == '-';
    ++i;
  }
  bool point = false;
  bool digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (point) return std::unexpected(invalid("more than one decimal point"));
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    digit = true;
    const auto d = static_cast<unsigned>(c - '0');
    if (m.kept == 0 && d == 0) {  // a leading zero: no digit of the coefficient
      if (point) ++m.frac;
    } else if (m.kept < kMaxKeptDigits) {
      m.n.mul_small(10);
      m.n.add_small(d);
      ++m.kept;
      if (point) ++m.frac;
    } else {
      m.sticky = m.sticky || d != 0;
      if (!point) ++m.dropped_int;
    }
  }
  if (!digit) return std::unexpected(invalid("no digits"));
  return i;
}

std::expected<Decimal, DecimalError> finish(Mantissa& m, std::int64_t exponent) {
  const DecimalError overflow{m.negative ? DecimalErrorKind::LessThanMinimum
                                         : DecimalErrorKind::ExceedsMaximum, {}};
  std::int64_t scale = m.frac - m.dropped_int - exponent;
  if (m.n.is_zero())
    return A::make(0, static_cast<std::uint32_t>(std::clamp<std::int64_t>(scale, 0, kScaleCap)),
                   m.negative);
  if (scale < 0) {
    // n has at least one non-zero digit, so 10^-scale must fit as well.
    if (-scale > 58 || !mul_pow10(m.n, static_cast<int>(-scale))) return std::unexpected(overflow);
    scale = 0;
  }
  auto d = fit(m.n, scale, m.negative, m.sticky);
  if (!d) return std::unexpected(overflow);
  return *d;
}

// ---- logarithm and exponential in binary fixed point -----------------------------------------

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

std::uint32_t read_le32(std::span<const std::uint8_t, Decimal::kStoredSize> b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}

void write_le32(std::array<std::uint8_t, Decimal::kStoredSize>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

enum class RoundMode { Trunc, Floor, Ceil, HalfEven };

Decimal round_to(const Decimal& d, std::uint32_t places, RoundMode mode) {
  const std::uint32_t s = d.scale();
  if (s <= places) return d;
  const u128 p = kPow10[s - places];
  const u128 c = A::coef(d);
  u128 q = c / p;
  const u128 r = c % p;
  const bool negative = d.is_sign_negative();
  bool up = false;
  switch (mode) {
    case RoundMode::Trunc: break;
    case RoundMode::Floor: up = negative && r != 0; break;
    case RoundMode::Ceil: up = !negative && r != 0; break;
    case RoundMode::HalfEven: up = r > p - r || (r == p - r && (q & 1) != 0); break;
  }
  if (up) ++q;  // q < 2^96 / 10
  return A::make(q, places, negative);
}

}  // namespace

// ---- errors --------------------------------------------------------------------------------

std::string DecimalError::message() const {
  switch (kind) {
    case DecimalErrorKind::ExceedsMaximum: return "Number exceeds maximum value that can be represented.";
    case DecimalErrorKind::LessThanMinimum: return "Number less than minimum value that can be represented.";
    case DecimalErrorKind::Invalid: break;
  }
  return "Invalid decimal: " + std::string(detail);
}

// ---- construction and conversion ------------------------------------------------------------

std::optional<Decimal> Decimal::from_parts(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi,
                                           bool negative, std::uint32_t scale) {
  if (scale > Decimal::kMaxScale) return std::nullopt;
  return Decimal((scale << kScaleShift) | (negative ? kSignBit : 0u), lo, mid, hi);
}

Decimal Decimal::from_bytes(std::span<const std::uint8_t, kStoredSize> bytes) {
  const std::uint32_t flags = read_le32(bytes, 0);
  const bool negative = (flags & kSignBit) != 0;
  const std::uint32_t scale = (flags >> kScaleShift) & 0x1Fu;
  const Decimal d((flags & kSignBit) | (std::min(scale, Decimal::kMaxScale) << kScaleShift),
                  read_le32(bytes, 4), read_le32(bytes, 8), read_le32(bytes, 12));
  if (scale <= Decimal::kMaxScale) return d;
  // Never written by the engine: 29 to 31 fraction digits are rounded to 28.
  return fit(W192::from(A::coef(d)), scale, negative).value_or(d);
}

std::array<std::uint8_t, Decimal::kStoredSize> Decimal::to_bytes() const {
  std::array<std::uint8_t, kStoredSize> b{};
  write_le32(b, 0, flags_);
  write_le32(b, 4, lo_);
  write_le32(b, 8, mid_);
  write_le32(b, 12, hi_);
  return b;
}

Decimal Decimal::from_i64(std::int64_t v) {
  const bool negative = v < 0;
  const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return A::make(mag, 0, negative);
}

Decimal Decimal::from_u64(std::uint64_t v) { return A::make(v, 0, false); }

std::optional<Decimal> Decimal::from_f64(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  if (v == 0) return zero();
  const bool negative = std::signbit(v);
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int exp_bits = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t frac = bits & ((std::uint64_t(1) << 52) - 1);
  const std::uint64_t m = exp_bits == 0 ? frac : frac | (std::uint64_t(1) << 52);
  const int e = exp_bits == 0 ? -1074 : exp_bits - 1075;  // v = m * 2^e
  if (e >= 0) {
    if (bit_length(m) + e > 96) return std::nullopt;
    return A::make(u128(m) << e, 0, negative);
  }
  return from_binary(W256::from(m), -e, negative);
}

double Decimal::to_f64() const {
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const u128 c = A::coef(*this);
  const std::uint32_t s = scale();
  double r = 0;
  if (c < (u128(1) << 53) && s <= 22) {
    // Both operands are exact, so the one division rounds correctly.
    r = static_cast<double>(static_cast<std::uint64_t>(c)) / kExact[s];
  } else {
    const std::string text = abs().to_string();
    std::from_chars(text.data(), text.data() + text.size(), r);
  }
  return is_sign_negative() ? -r : r;
}

std::optional<std::int64_t> Decimal::to_i64() const {
  const u128 t = A::coef(*this) / kPow10[scale()];
  constexpr u128 kMaxMag = u128(1) << 63;
  if (is_sign_negative()) {
    if (t > kMaxMag) return std::nullopt;
    if (t == kMaxMag) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(t);
  }
  if (t >= kMaxMag) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::optional<std::uint64_t> Decimal::to_u64() const {
  const u128 t = A::coef(*this) / kPow10[scale()];
  if (is_sign_negative() && t != 0) return std::nullopt;
  if (t > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(t);
}

// ---- text ----------------------------------------------------------------------------------

std::expected<Decimal, DecimalError> Decimal::from_str(std::string_view text) {
  Mantissa m;
  auto end = read_mantissa(text, m);
  if (!end) return std::unexpected(end.error());
  if (*end != text.size()) return std::unexpected(invalid("unexpected character"));
  return finish(m, 0);
}

std::expected<Decimal, DecimalError> Decimal::from_scientific(std::string_view text) {
  Mantissa m;
  auto end = read_mantissa(text, m);
  if (!end) return std::unexpected(end.error());
  std::size_t i = *end;
  if (i == text.size() || (text[i] != 'e' && text[i] != 'E'))
    return std::unexpected(invalid("no exponent"));
  ++i;
  bool exp_negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    exp_negative = text[i] == '-';
    ++i;
  }
  // Exponents beyond any representable effect saturate, so the arithmetic below cannot overflow.
  constexpr std::int64_t kExpCap = 1'000'000'000'000'000;
  std::int64_t exponent = 0;
  const std::size_t digits_from = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    exponent = std::min(kExpCap, exponent * 10 + (text[i] - '0'));
  if (i == digits_from) return std::unexpected(invalid("no exponent digits"));
  if (i != text.size()) return std::unexpected(invalid("unexpected character"));
  return finish(m, exp_negative ? -exponent : exponent);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  if (auto d = from_str(text)) return *d;
  if (auto d = from_scientific(text)) return *d;
  return std::nullopt;
}

std::string Decimal::to_string() const {
  char buf[40];
  char* end = buf + sizeof buf;
  char* p = end;
  u128 c = A::coef(*this);
  do {
    *--p = static_cast<char>('0' + static_cast<int>(c % 10));
    c /= 10;
  } while (c != 0);
  const std::uint32_t s = scale();
  std::string digits(p, end);
  if (digits.size() <= s) digits.insert(0, s + 1 - digits.size(), '0');
  std::string out;
  out.reserve(digits.size() + 2);
  if (is_sign_negative() && !is_zero()) out.push_back('-');
  const std::size_t int_len = digits.size() - s;
  out.append(digits, 0, int_len);
  if (s > 0) {
    out.push_back('.');
    out.append(digits, int_len, std::string::npos);
  }
  return out;
}

// ---- arithmetic ----------------------------------------------------------------------------

namespace {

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

// ---- powers and roots ----------------------------------------------------------------------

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

// ---- rounding and inspection ---------------------------------------------------------------

Decimal Decimal::trunc() const { return round_to(*this, 0, RoundMode::Trunc); }
Decimal Decimal::floor() const { return round_to(*this, 0, RoundMode::Floor); }
Decimal Decimal::ceil() const { return round_to(*this, 0, RoundMode::Ceil); }
Decimal Decimal::round_dp(std::uint32_t places) const {
  return round_to(*this, places, RoundMode::HalfEven);
}

Decimal Decimal::normalize() const {
  if (is_zero()) return zero();
  u128 c = A::coef(*this);
  std::uint32_t s = scale();
  while (s > 0 && c % 10 == 0) {
    c /= 10;
    --s;
  }
  return A::make(c, s, is_sign_negative());
}

bool Decimal::is_integer() const { return A::coef(*this) % kPow10[scale()] == 0; }

std::array<std::uint32_t, 4> Decimal::hash_words() const {
  const Decimal n = normalize();
  return {n.lo_, n.mid_, n.hi_, n.flags_};
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  const bool an = is_sign_negative() && !is_zero();
  const bool bn = o.is_sign_negative() && !o.is_zero();
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  const int sa = static_cast<int>(scale());
  const int sb = static_cast<int>(o.scale());
  const int s = std::max(sa, sb);
  W192 x = W192::from(A::coef(*this));
  W192 y = W192::from(A::coef(o));
  mul_pow10(x, s - sa);
  mul_pow10(y, s - sb);
  return an ? y <=> x : x <=> y;
}

}  // namespace tolvane::sql
