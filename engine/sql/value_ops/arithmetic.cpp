#include "engine/sql/value_ops/arithmetic.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/err/quoted_value.h"
#include "engine/cnf/value_budget.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {
namespace {

// The instants a Datetime may hold: 262143-01-01T00:00:00Z BCE to 262142-12-31T23:59:59.999999999Z.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
constexpr std::int64_t kMinSecs = days_from_civil(-262143, 1, 1) * 86400;
constexpr std::int64_t kMaxSecs = days_from_civil(262142, 12, 31) * 86400 + 86399;

// The instant `d` moved by `by` (forward or back), when it stays within the datetime range.
// An instant inside a leap second (nanos of a second or more) stays inside it for a move that
// keeps within the leap second; a longer move counts the leap second as one second of its own,
// so that the move agrees with datetime_diff.
std::optional<Datetime> shift(const Datetime& d, const Duration& by, bool forward) {
  if (by.secs > static_cast<std::uint64_t>(kMaxSecs - kMinSecs)) return std::nullopt;
  std::int64_t s = d.secs;
  std::int64_t n = static_cast<std::int64_t>(d.nanos);
  if (n >= 1'000'000'000) {
    const std::int64_t into_leap = n - 1'000'000'000;
    if (by.secs == 0 && (forward ? into_leap + by.nanos < 1'000'000'000 : by.nanos <= into_leap)) {
      return Datetime{d.secs, static_cast<std::uint32_t>(forward ? n + by.nanos : n - by.nanos)};
    }
    // Forward the leap second ends where the next second starts; back it begins one second after
    // the start of its own.
    n = into_leap;
    if (!forward) s += 1;
  }
  const auto secs = static_cast<std::int64_t>(by.secs);
  if (forward) {
    s += secs;
    n += by.nanos;
  } else {
    s -= secs;
    n -= by.nanos;
  }
  if (n >= 1'000'000'000) {
    s += 1;
    n -= 1'000'000'000;
  } else if (n < 0) {
    s -= 1;
    n += 1'000'000'000;
  }
  if (s < kMinSecs || s > kMaxSecs) return std::nullopt;
  return Datetime{s, static_cast<std::uint32_t>(n)};
}

// a + b; nothing when the sum passes the longest duration, refused as an Int sum past the largest Int is.
std::optional<Duration> duration_add(const Duration& a, const Duration& b) {
  std::uint64_t secs = 0;
  if (__builtin_add_overflow(a.secs, b.secs, &secs)) return std::nullopt;
  std::uint32_t nanos = a.nanos + b.nanos;
  if (nanos >= 1'000'000'000) {
    nanos -= 1'000'000'000;
    if (secs == UINT64_MAX) return std::nullopt;
    secs += 1;
  }
  return Duration{secs, nanos};
}

// a - b, or zero when b is longer.
Duration duration_sub(const Duration& a, const Duration& b) {
  if (a.secs < b.secs || (a.secs == b.secs && a.nanos < b.nanos)) return Duration{};
  std::uint64_t secs = a.secs - b.secs;
  std::int64_t nanos = static_cast<std::int64_t>(a.nanos) - b.nanos;
  if (nanos < 0) {
    secs -= 1;
    nanos += 1'000'000'000;
  }
  return Duration{secs, static_cast<std::uint32_t>(nanos)};
}

// The span from b to a, or zero when a is earlier. A leap second (nanos of a second or more)
// counts as one second of its own: from 23:59:59 to 23:59:60.5 is 1.5s, from 23:59:60.5 to the
// next 00:00:00 is 0.5s. The nanoseconds of the span always stay below a second.
Duration datetime_diff(const Datetime& a, const Datetime& b) {
  if (a.secs < b.secs || (a.secs == b.secs && a.nanos < b.nanos)) return Duration{};
  // Both lie within the datetime range, so the difference fits.
  std::int64_t secs = a.secs - b.secs;
  std::int64_t nanos = static_cast<std::int64_t>(a.nanos) - b.nanos;
  if (a.secs > b.secs && b.nanos >= 1'000'000'000) secs += 1;
  while (nanos < 0) {
    secs -= 1;
    nanos += 1'000'000'000;
  }
  while (nanos >= 1'000'000'000) {
    secs += 1;
    nanos -= 1'000'000'000;
  }
  return Duration{static_cast<std::uint64_t>(secs), static_cast<std::uint32_t>(nanos)};
}

template <class Err>
Err operand_error(const Value& a, const Value& b) {
  return Err{err::quoted_value(a.as_raw_string()), err::quoted_value(b.as_raw_string())};
}

template <class Err, class Op>
Result<Value> binary(Value a, Value b, Op op) {
  const auto* x = std::get_if<Number>(&a.variant());
  const auto* y = std::get_if<Number>(&b.variant());
  if (x == nullptr || y == nullptr) return fail(operand_error<Err>(a, b));
  return Value(TRY(op(*x, *y)));
}

}  // namespace

Result<Value> value_join_texts(const Strand& a, const Strand& b) {
  if (a.value.size() + b.value.size() > cnf::value_budget()) return fail(err::TxValueTooLarge{});
  std::string joined;
  joined.reserve(a.value.size() + b.value.size());
  joined.append(a.value).append(b.value);
  return Value(Strand{std::move(joined)});
}

Result<Value> value_try_add(Value a, Value b) {
  const auto& x = a.variant();
  const auto& y = b.variant();
  if (const auto* m = std::get_if<Number>(&x)) {
    if (const auto* n = std::get_if<Number>(&y)) return Value(TRY(number_try_add(*m, *n)));
  } else if (auto* s = std::get_if<Strand>(&a.variant())) {
    if (const auto* t = std::get_if<Strand>(&y)) {
      // Refused before it is built: a text added to itself again and again doubles each time.
      if (s->value.size() + t->value.size() > cnf::value_budget()) return fail(err::TxValueTooLarge{});
      // Grown to the exact size, not doubled: a long text added to takes one copy more, not two.
      if (s->value.capacity() < s->value.size() + t->value.size()) return value_join_texts(*s, *t);
      s->value += t->value;
      return a;
    }
  } else if (const auto* d = std::get_if<Duration>(&x)) {
    if (const auto* e = std::get_if<Duration>(&y)) {
      if (auto sum = duration_add(*d, *e)) return Value(*sum);
      return fail(operand_error<err::TryAdd>(a, b));
    }
    if (const auto* t = std::get_if<Datetime>(&y)) {
      if (auto r = shift(*t, *d, true)) return Value(*r);
    }
  } else if (const auto* t = std::get_if<Datetime>(&x)) {
    if (const auto* d = std::get_if<Duration>(&y)) {
      if (auto r = shift(*t, *d, true)) return Value(*r);
    }
  }
  return fail(operand_error<err::TryAdd>(a, b));
}

Result<Value> value_try_sub(Value a, Value b) {
  const auto& x = a.variant();
  const auto& y = b.variant();
  if (const auto* m = std::get_if<Number>(&x)) {
    if (const auto* n = std::get_if<Number>(&y)) return Value(TRY(number_try_sub(*m, *n)));
  } else if (const auto* d = std::get_if<Duration>(&x)) {
    if (const auto* e = std::get_if<Duration>(&y)) return Value(duration_sub(*d, *e));
    if (const auto* t = std::get_if<Datetime>(&y)) {
      if (auto r = shift(*t, *d, false)) return Value(*r);
    }
  } else if (const auto* t = std::get_if<Datetime>(&x)) {
    if (const auto* d = std::get_if<Duration>(&y)) {
      if (auto r = shift(*t, *d, false)) return Value(*r);
    }
    if (const auto* u = std::get_if<Datetime>(&y)) return Value(datetime_diff(*t, *u));
  }
  return fail(operand_error<err::TrySub>(a, b));
}

Result<Value> value_try_mul(Value a, Value b) {
  return binary<err::TryMul>(std::move(a), std::move(b), number_try_mul);
}

Result<Value> value_try_div(Value a, Value b) {
  return binary<err::TryDiv>(std::move(a), std::move(b), number_try_div);
}

Result<Value> value_try_pow(Value a, Value b) {
  return binary<err::TryPow>(std::move(a), std::move(b), number_try_pow);
}

Result<Value> value_try_neg(Value v) {
  const auto* n = std::get_if<Number>(&v.variant());
  if (n == nullptr) return fail(err::TryNeg{err::quoted_value(display(v))});
  return Value(TRY(number_try_neg(*n)));
}

Result<Strand> value_try_into_strand(Value v) {
  if (auto* s = std::get_if<Strand>(&v.variant())) return std::move(*s);
  return fail(err::TryFrom{err::quoted_value(display(v)), "String"});
}

Result<Number> value_try_into_number(Value&& v) { return value_try_into_number(std::as_const(v)); }

Result<Number> value_try_into_number(const Value& v) {
  if (const auto* n = std::get_if<Number>(&v.variant())) return *n;
  return fail(err::TryFrom{err::quoted_value(display(v)), "Number"});
}

Result<Datetime> value_try_into_datetime(Value v) {
  if (const auto* d = std::get_if<Datetime>(&v.variant())) return *d;
  return fail(err::TryFrom{err::quoted_value(display(v)), "Datetime"});
}

}  // namespace tolvane::sql
