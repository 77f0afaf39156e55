// How a number changes form when a kind asks for another, shared by the strict coercion and the
// lenient conversion of casts:
//   whole_i64 / whole_u64   an Int as it is (read as unsigned for u64); a Float only when it has
//                           no fraction (NaN and the infinities have none to test: refused),
//                           saturated at the target's bounds (a negative whole float gives 0 for
//                           u64); a Decimal only when whole and within the target (never negative
//                           for u64)
//   exact_decimal           an Int exactly; a Float by the decimal's conversion (none for NaN,
//                           the infinities and magnitudes beyond its range)
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/value/number.h"

namespace tolvane::sql {

std::optional<std::int64_t> whole_i64(const Number& n);
std::optional<std::uint64_t> whole_u64(const Number& n);
std::optional<Decimal> exact_decimal(const Number& n);

}  // namespace tolvane::sql
