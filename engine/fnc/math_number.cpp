// The math:: built-ins of one number: abs, ceil, floor, round, fixed, pow and sqrt. Each keeps the
// number's kind where the operation allows (integers stay integers, decimals stay exact). Floats
// round ties away from zero, decimals to even.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"

namespace tolvane::fnc {
namespace {

template <class OnInt, class OnFloat, class OnDecimal>
Result<sql::Value> per_kind(std::string_view name, Args args, OnInt on_int, OnFloat on_float, OnDecimal on_decimal) {
  auto [n] = TRY(decode_args<arg::Num>(name, std::move(args)));
  switch (n.index()) {
    case 0: return on_int(std::get<0>(n));
    case 1: return sql::Value(sql::Number(on_float(std::get<1>(n))));
    default: return sql::Value(sql::Number(on_decimal(std::get<2>(n))));
  }
}

Result<sql::Value> same_int(std::int64_t i) { return sql::Value(sql::Number(i)); }

}  // namespace

// math::abs(number). The smallest Int has no positive counterpart: it fails as negating it does,
// rather than answering a negative absolute value.
Result<sql::Value> math_abs(std::string_view name, Args args) {
  return per_kind(
      name, std::move(args),
      [](std::int64_t i) -> Result<sql::Value> {
        if (i == std::numeric_limits<std::int64_t>::min()) return fail(err::TryNeg{std::to_string(i)});
        return sql::Value(sql::Number(i < 0 ? -i : i));
      },
      [](double f) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(f) & ~(1ULL << 63)); },
      [](const sql::Decimal& d) { return d.abs(); });
}

Result<sql::Value> math_ceil(std::string_view name, Args args) {
  return per_kind(
      name, std::move(args), same_int, [](double f) { return std::ceil(f); },
      [](const sql::Decimal& d) { return d.ceil(); });
}

Result<sql::Value> math_floor(std::string_view name, Args args) {
  return per_kind(
      name, std::move(args), same_int, [](double f) { return std::floor(f); },
      [](const sql::Decimal& d) { return d.floor(); });
}

Result<sql::Value> math_round(std::string_view name, Args args) {
  return per_kind(
      name, std::move(args), same_int, [](double f) { return std::round(f); },
      [](const sql::Decimal& d) { return d.round(); });
}

// math::fixed(number, places): places from 1; an Int unchanged, a Float rounded in its decimal
// text (ties to even on the exact binary value), a Decimal rounded with ties to even.
Result<sql::Value> math_fixed(std::string_view name, Args args) {
  auto [n, places] = TRY(decode_args<arg::Num, arg::Integer>(name, std::move(args)));
  if (places <= 0) return fail(invalid_arguments(name, "The second argument must be an integer greater than 0."));
  // More places than any float or decimal has change nothing.
  const auto bounded = static_cast<std::uint32_t>(std::min<std::int64_t>(places, 1100));
  return sql::Value(sql::number_fixed(n, bounded));
}

// math::pow(base, exponent): exact for two Ints (TryPow when it does not fit or has no integer
// result), a Decimal power for a Decimal base, else a float power.
Result<sql::Value> math_pow(std::string_view name, Args args) {
  auto [base, exponent] = TRY(decode_args<arg::Num, arg::Num>(name, std::move(args)));
  return sql::Value(TRY(sql::number_try_pow(base, exponent)));
}

// math::sqrt(number): NONE below zero; a Float for an Int or Float, a Decimal for a Decimal.
Result<sql::Value> math_sqrt(std::string_view name, Args args) {
  auto [n] = TRY(decode_args<arg::Num>(name, std::move(args)));
  if (sql::number_cmp(n, sql::Number(std::int64_t{0})) < 0) return sql::Value();
  if (const auto* d = std::get_if<sql::Decimal>(&n)) return sql::Value(sql::Number(d->sqrt().value_or(sql::Decimal())));
  return sql::Value(sql::Number(std::sqrt(sql::number_as_float(n))));
}

}  // namespace tolvane::fnc
