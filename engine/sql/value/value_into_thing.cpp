/*
 * Tests the value's payload kind by kind and builds a record id from the first match, moving
 * texts, arrays, objects and id parts out of the by-value argument. Failing branches return before
 * anything is moved, because invalid() still has to display the value.
 */
#include "engine/sql/value/value_into_thing.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/sql/text/display.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value/uuid_gen.h"

namespace tolvane::sql {
namespace {

// Truncation toward zero that never leaves the 64-bit range (a plain cast would be undefined).
std::int64_t float_to_id(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kTwo63 = 9223372036854775808.0;  // 2^63
  // The bound is 2^63 because 2^63 - 1 has no exact double; 2^63 is the first value the cast
  // cannot hold. A value in range such as -2.7 becomes -2.
  if (x >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  if (x <= -kTwo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(x));
}

std::unexpected<EngineError> invalid(const Value& value) { return fail(err::IdInvalid{display(value)}); }

}  // namespace

Result<Thing> value_into_thing_for_table(Value value, const Table& table, bool retable) {
  auto& v = value.variant();
  if (std::holds_alternative<Value::None>(v)) return thing_rand(table.value);
  if (auto* n = std::get_if<Number>(&v)) {
    if (const auto* i = std::get_if<std::int64_t>(&*n)) return Thing{table.value, Id{*i}};
    if (const auto* f = std::get_if<double>(&*n)) return Thing{table.value, Id{float_to_id(*f)}};
    return invalid(value);
  }
  if (auto* s = std::get_if<Strand>(&v)) {
    if (s->value.empty()) return invalid(value);
    return Thing{table.value, Id{std::move(s->value)}};
  }
  if (const auto* u = std::get_if<Uuid>(&v)) return Thing{table.value, Id{uuid_text(*u)}};
  if (auto* a = std::get_if<Array>(&v)) return Thing{table.value, Id{std::move(*a)}};
  if (auto* o = std::get_if<Object>(&v)) return Thing{table.value, Id{std::move(*o)}};
  if (auto* t = std::get_if<Thing>(&v)) {
    if (!retable && t->tb == table.value) return std::move(*t);
    // Only the table changes: person:7 taken for table user becomes user:7.
    return Thing{table.value, std::move(t->id)};
  }
  return invalid(value);
}

}  // namespace tolvane::sql
