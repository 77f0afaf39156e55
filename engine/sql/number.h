// Number: a signed 64-bit integer, a binary64 float or a decimal, in this kind order (Int 0, Float
// 1, Decimal 2; the order is part of the stored and key formats).
#pragma once

#include <cstdint>
#include <variant>

#include "engine/sql/decimal.h"

namespace tolvane::sql {

struct Number : std::variant<std::int64_t, double, Decimal> {
  using variant::variant;

  // Equality across kinds: when a Float takes part both sides become binary64 and are equal when
  // their bits are identical or both are zero; an Int against a Decimal compares exactly.
  bool operator==(const Number& other) const;
};

}  // namespace tolvane::sql
