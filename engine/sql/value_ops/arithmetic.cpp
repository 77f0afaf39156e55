#include "engine/sql/value_ops/arithmetic.h"

#include <string>
#include <utility>

#include "engine/sql/display.h"
#include "engine/sql/value.h"

namespace tolvane::sql {
namespace {

// The text of a value without quoting: a string's own text, a datetime's or uuid's bare text, any
// other value its display text.
std::string raw_text(const Value& v) {
  if (const auto* s = std::get_if<Strand>(&v.variant())) return s->value;
  std::string text = display(v);
  if (std::holds_alternative<Datetime>(v.variant()) || std::holds_alternative<Uuid>(v.variant())) {
    // Displayed as one quoted text holding no quotes: keep what is between them.
    const auto first = text.find_first_of("'\"");
    const auto last = text.find_last_of("'\"");
    if (first != std::string::npos && last > first) return text.substr(first + 1, last - first - 1);
  }
  return text;
}

template <class Err, class Op>
Result<Value> binary(Value a, Value b, Op op) {
  const auto* x = std::get_if<Number>(&a.variant());
  const auto* y = std::get_if<Number>(&b.variant());
  if (x == nullptr || y == nullptr) return fail(Err{raw_text(a), raw_text(b)});
  return Value(TRY(op(*x, *y)));
}

}  // namespace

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
  if (n == nullptr) return fail(err::TryNeg{display(v)});
  return Value(TRY(number_try_neg(*n)));
}

Result<Strand> value_try_into_strand(Value v) {
  if (auto* s = std::get_if<Strand>(&v.variant())) return std::move(*s);
  return fail(err::TryFrom{display(v), "String"});
}

Result<Number> value_try_into_number(Value&& v) { return value_try_into_number(std::as_const(v)); }

Result<Number> value_try_into_number(const Value& v) {
  if (const auto* n = std::get_if<Number>(&v.variant())) return *n;
  return fail(err::TryFrom{display(v), "Number"});
}

Result<Datetime> value_try_into_datetime(Value v) {
  if (const auto* d = std::get_if<Datetime>(&v.variant())) return *d;
  return fail(err::TryFrom{display(v), "Datetime"});
}

}  // namespace tolvane::sql
