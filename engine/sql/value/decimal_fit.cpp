/*
 * Finds the nearest decimal by trying scales from 28 down and keeping the first rounded quotient
 * that fits 96 bits.
 */
#include "engine/sql/value/decimal_fit.h"

namespace tolvane::sql::decimal_detail {

std::optional<Decimal> from_binary(W256 m, int k, bool negative) {
  for (int s = kScaleCap; s >= 0; --s) {
    W256 n = m;
    mul_pow10(n, s);
    const W256 q = shr_round(n, k);
    if (q.fits96()) return DecimalAccess::make(q.low128(), static_cast<std::uint32_t>(s), negative).normalize();
  }
  return std::nullopt;
}

}  // namespace tolvane::sql::decimal_detail
