/*
 * Turns a value, taken over by the call, into the C++ type a kind asks for, or into an error. Some
 * kinds accept only a value that already has the right type, others go through the coerce
 * functions, and the list kinds apply a single kind to each element in turn. Refusals made here
 * are CoerceTo errors that carry the refused value and the word for what was wanted.
 */
#include "engine/fnc/arg_kinds.h"

#include <utility>
#include <variant>

#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value_ops/coerce.h"

namespace tolvane::fnc::arg {
namespace {

std::unexpected<EngineError> refuse_kind(sql::Value from, std::string into) {
  return fail(err::CoerceTo{std::move(from), std::move(into)});
}

template <class T>
Result<T> exactly(sql::Value value, const char* word) {
  // On a match the content is moved out. Otherwise the value is still whole, which lets the next
  // line move it into the error.
  if (auto* v = std::get_if<T>(&value.variant())) return std::move(*v);
  return refuse_kind(std::move(value), word);
}

// Each element through `Kind`; a refused element is named with "array<word>".
template <class Kind>
Result<std::vector<typename Kind::type>> elements_of(sql::Value value, const char* word) {
  auto* array = std::get_if<sql::Array>(&value.variant());
  // A value that is no list is refused as "array", without the element word; "array<number>" is
  // kept for a list with a wrong element.
  if (array == nullptr) return refuse_kind(std::move(value), "array");
  std::vector<typename Kind::type> out;
  out.reserve(array->values.size());
  // Elements are moved out one by one. The first refusal ends the loop and drops those already
  // taken; an empty list gives an empty vector.
  for (sql::Value& element : array->values) {
    Result<typename Kind::type> one = Kind::take(std::move(element));
    if (!one) {
      if (const auto* c = one.error().template get_if<err::CoerceTo>()) {
        // The element's own refusal names only its kind, such as "number". It is rebuilt as
        // "array<number>", still carrying the element and not the whole list.
        return refuse_kind(c->from.template get<sql::Value>(), std::string("array<") + word + ">");
      }
      // Errors other than CoerceTo pass through unchanged.
      return fail(std::move(one.error()));
    }
    out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace

Result<sql::Value> Any::take(sql::Value value) { return value; }
Result<sql::Array> Array::take(sql::Value value) { return exactly<sql::Array>(std::move(value), "array"); }
Result<sql::Object> Object::take(sql::Value value) { return exactly<sql::Object>(std::move(value), "object"); }
Result<sql::Bytes> Bytes::take(sql::Value value) { return exactly<sql::Bytes>(std::move(value), "bytes"); }
Result<sql::Thing> Record::take(sql::Value value) { return exactly<sql::Thing>(std::move(value), "record"); }
Result<sql::Datetime> Datetime::take(sql::Value value) {
  return exactly<sql::Datetime>(std::move(value), "datetime");
}
Result<sql::Duration> Duration::take(sql::Value value) {
  return exactly<sql::Duration>(std::move(value), "duration");
}
// Takes a Number in whichever form it is held, with no conversion, unlike the integer and float
// kinds below.
Result<sql::Number> Num::take(sql::Value value) { return exactly<sql::Number>(std::move(value), "number"); }
Result<std::int64_t> Integer::take(sql::Value value) { return sql::coerce_to_i64(std::move(value)); }
Result<std::uint64_t> Unsigned::take(sql::Value value) {
  // Read as its bits a negative Int would be a count near 2^64: refused instead.
  if (const auto* n = std::get_if<sql::Number>(&value.variant())) {
    // Only a Number held as a signed 64-bit integer is stopped here: -1 read as bits would be
    // 18446744073709551615. Zero and other forms go on to the coercion.
    if (const auto* i = std::get_if<std::int64_t>(&*n); i != nullptr && *i < 0) {
      return refuse_kind(std::move(value), "u64");
    }
  }
  return sql::coerce_to_u64(std::move(value));
}
Result<double> Float::take(sql::Value value) { return sql::coerce_to_f64(std::move(value)); }
Result<std::string> Text::take(sql::Value value) { return sql::coerce_to_string(std::move(value)); }
Result<sql::Regex> Pattern::take(sql::Value value) { return sql::coerce_to_regex(std::move(value)); }
Result<std::vector<sql::Number>> Numbers::take(sql::Value value) {
  return elements_of<Num>(std::move(value), "number");
}
Result<std::vector<std::string>> Texts::take(sql::Value value) {
  // Elements go through Text and so are coerced one by one, whereas Numbers and Datetimes demand
  // the exact type.
  return elements_of<Text>(std::move(value), "string");
}
Result<std::vector<sql::Datetime>> Datetimes::take(sql::Value value) {
  return elements_of<Datetime>(std::move(value), "datetime");
}

}  // namespace tolvane::fnc::arg
