// Decimal text: reading plain and scientific notation, writing plain notation.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/sql/value/decimal.h"
#include "engine/sql/value/decimal_fit.h"
#include "engine/sql/value/decimal_wide.h"

namespace tolvane::sql {

using namespace decimal_detail;

namespace {

using A = DecimalAccess;

constexpr int kMaxKeptDigits = 56;  // 10^56 < 2^192; far more than a result can keep

// What a mantissa read from text holds: value = n * 10^dropped_int / 10^frac, plus non-zero
// digits beyond those kept when `sticky`.
struct Mantissa {
  W192 n;
  // Counts the fraction digits kept in n plus the leading zeros after the point: "0.0015" gives n
  // = 15, frac = 4.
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
      // At most 56 digits reach n, so neither call can carry out of 192 bits and their results
      // need no check.
      m.n.mul_small(10);
      m.n.add_small(d);
      ++m.kept;
      if (point) ++m.frac;
    } else {
      // Past the limit a fraction digit changes no count, but an integer digit still carries
      // weight: a 58-digit integer ends with dropped_int = 2.
      m.sticky = m.sticky || d != 0;
      if (!point) ++m.dropped_int;
    }
  }
  // "5." and ".5" pass; a lone sign or point does not.
  if (!digit) return std::unexpected(invalid("no digits"));
  return i;
}

std::expected<Decimal, DecimalError> finish(Mantissa& m, std::int64_t exponent) {
  const DecimalError overflow{m.negative ? DecimalErrorKind::LessThanMinimum
                                         : DecimalErrorKind::ExceedsMaximum, {}};
  // "12.5e3" has n = 125, frac = 1 and exponent 3, so scale = -2 and n becomes 12500; "1.5e-3"
  // gives 15 at scale 4.
  std::int64_t scale = m.frac - m.dropped_int - exponent;
  // Zero is settled before the range checks, so "0e1000" is 0 at scale 0 rather than an overflow,
  // and fraction zeros survive as scale up to kScaleCap.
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

}  // namespace

std::expected<Decimal, DecimalError> Decimal::from_str(std::string_view text) {
  Mantissa m;
  auto end = read_mantissa(text, m);
  if (!end) return std::unexpected(end.error());
  // A plain number must use up the whole text, so "1e5" is refused here at the e.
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

// The two forms do not overlap: from_scientific demands the exponent that from_str refuses. The
// reason for a failure is dropped, so malformed and out-of-range text both give nullopt.
std::optional<Decimal> Decimal::parse(std::string_view text) {
  if (auto d = from_str(text)) return *d;
  if (auto d = from_scientific(text)) return *d;
  return std::nullopt;
}

std::string Decimal::to_string() const {
  // The largest 128-bit coefficient has 39 digits; they are written from the back, lowest first.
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
  // Ensures a digit before the point: coefficient 5 at scale 3 becomes "0005", which splits into
  // "0.005".
  if (digits.size() <= s) digits.insert(0, s + 1 - digits.size(), '0');
  std::string out;
  out.reserve(digits.size() + 2);
  // A negative zero keeps its sign in the value but prints without it.
  if (is_sign_negative() && !is_zero()) out.push_back('-');
  const std::size_t int_len = digits.size() - s;
  out.append(digits, 0, int_len);
  if (s > 0) {
    out.push_back('.');
    out.append(digits, int_len, std::string::npos);
  }
  return out;
}

}  // namespace tolvane::sql
