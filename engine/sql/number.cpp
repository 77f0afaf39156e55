#include "engine/sql/number.h"

#include <bit>

namespace tolvane::sql {
namespace {

double to_double(const Number& n) {
  switch (n.index()) {
    case 0:
      return static_cast<double>(std::get<0>(n));
    case 1:
      return std::get<1>(n);
    default:
      return std::get<2>(n).to_f64();
  }
}

bool float_eq(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (a == 0 && b == 0);
}

Decimal as_decimal(const Number& n) {
  return n.index() == 0 ? Decimal::from_i64(std::get<0>(n)) : std::get<2>(n);
}

}  // namespace

bool Number::operator==(const Number& other) const {
  if (valueless_by_exception() || other.valueless_by_exception())
    return valueless_by_exception() && other.valueless_by_exception();
  const std::size_t a = index();
  const std::size_t b = other.index();
  if (a == 1 || b == 1) return float_eq(to_double(*this), to_double(other));
  if (a == 0 && b == 0) return std::get<0>(*this) == std::get<0>(other);
  return as_decimal(*this) == as_decimal(other);
}

}  // namespace tolvane::sql
