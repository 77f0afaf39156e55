/*
 * Turns a computed value into the form a declared kind asks for, or hands it back inside a
 * CoerceTo refusal. coerce_to gives kind_walk the leaf rule coerce_leaf and turns the outcome into
 * a Result, while coerce_to_array_type runs coerce_to on the elements of an array. The
 * fixed-target functions skip kinds and test the value's own type directly. Values travel by move,
 * so a conversion has to leave its value intact until it is certain to succeed, because a refusal
 * still has to carry it.
 */
#include "engine/sql/value_ops/coerce.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "engine/sql/text/datetime_format.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value/regex_cache.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value_ops/kind_walk.h"
#include "engine/sql/value_ops/number_rules.h"

namespace tolvane::sql {
namespace {

std::unexpected<EngineError> coerce_refused(Value from, std::string into) {
  return fail(err::CoerceTo{std::move(from), std::move(into)});
}

// The text of a string, datetime or uuid; nothing (the value untouched) for any other value.
std::optional<std::string> coerced_text(Value& value) {
  // The string is moved out, which leaves the value hollow, but a caller that gets a text has no
  // more use for the value. The datetime and uuid branches format a new text and do not alter it.
  if (auto* s = std::get_if<Strand>(&value.variant())) return std::move(s->value);
  if (const auto* d = std::get_if<Datetime>(&value.variant())) return datetime_rfc3339(*d);
  if (const auto* u = std::get_if<Uuid>(&value.variant())) return uuid_text(*u);
  return std::nullopt;
}

template <class T>
bool holds(const Value& value) {
  return std::holds_alternative<T>(value.variant());
}

// The rule of every kind that holds no other kind, and of record and geometry.
KindStep coerce_leaf(Value value, const Kind& kind) {
  // Captures the value by reference and moves it into either outcome, so a case must return
  // straight after calling it.
  auto keep_if = [&](bool ok, const char* word) -> KindStep {
    if (ok) return std::move(value);
    return kind_refuse(std::move(value), word);
  };
  auto* number = std::get_if<Number>(&value.variant());
  // The case numbers are positions in Kind's variant, so reordering its alternatives would pair
  // kinds with the wrong rules. Record and geometry leave through default and are handled below.
  switch (kind.index()) {
    case 0: return value;  // any
    case 1: return keep_if(holds<Value::Null>(value), "null");
    case 2: return keep_if(holds<bool>(value), "bool");
    case 3: return keep_if(holds<Bytes>(value), "bytes");
    case 4: return keep_if(holds<Datetime>(value), "datetime");
    case 5:
      if (number != nullptr) {
        // number points into value, so value may be moved into the refusal only after the
        // conversion has come back empty.
        if (std::optional<Decimal> d = exact_decimal(*number)) return Value(Number(*d));
      }
      return kind_refuse(std::move(value), "decimal");
    case 6: return keep_if(holds<Duration>(value), "duration");
    case 7:
      if (number != nullptr) return Value(Number(number_as_float(*number)));
      return kind_refuse(std::move(value), "float");
    case 8:
      if (number != nullptr) {
        if (std::holds_alternative<std::int64_t>(*number)) return value;
        if (std::optional<std::int64_t> i = whole_i64(*number)) return Value(Number(*i));
      }
      return kind_refuse(std::move(value), "int");
    case 9: return keep_if(number != nullptr, "number");
    case 10: return keep_if(holds<Object>(value), "object");
    case 11: {
      const auto* g = std::get_if<Geometry>(&value.variant());
      return keep_if(g != nullptr && std::holds_alternative<geo::Point>(*g), "point");
    }
    case 12:
      if (std::optional<std::string> text = coerced_text(value)) return Value(Strand{std::move(*text)});
      return kind_refuse(std::move(value), "string");
    case 13: return keep_if(holds<Uuid>(value), "uuid");
    default: break;
  }
  if (const auto* record = std::get_if<Kind::Record>(&kind)) {
    const auto* thing = std::get_if<Thing>(&value.variant());
    // The null test comes first because the table test reads through thing. An empty table list
    // takes a record of any table, whereas record<user> refuses person:one.
    const bool listed = thing != nullptr && (record->tables.empty() ||
                                             std::ranges::any_of(record->tables, [&](const Table& t) {
                                               return t.value == thing->tb;
                                             }));
    return keep_if(listed, "record");
  }
  // std::get throws for any other alternative, so a kind that has no case above and is not a
  // record must be a geometry here.
  const auto& geometry = std::get<Kind::Geometry>(kind);
  const bool matches = geometry.names.empty() ? holds<Geometry>(value)
                                              : matches_geometry_names(value, geometry.names);
  return keep_if(matches, "geometry");
}

}  // namespace

Result<Value> coerce_to(Value value, const Kind& kind) {
  KindStep step = kind_walk(std::move(value), kind, coerce_leaf);
  if (step) return std::move(*step);
  // The leaf's own word is dropped for the text of the whole kind: 'a' inside array<int> is
  // refused with from 'a' and into "array<int>", not "int".
  if (auto* refusal = std::get_if<KindRefusal>(&step.error())) return coerce_refused(std::move(refusal->from), display(kind));
  return fail(std::move(std::get<EngineError>(step.error())));
}

Result<std::string> coerce_to_string(Value value) {
  if (std::optional<std::string> text = coerced_text(value)) return std::move(*text);
  return coerce_refused(std::move(value), "string");
}

Result<Thing> coerce_to_record(Value value) {
  if (auto* thing = std::get_if<Thing>(&value.variant())) return std::move(*thing);
  return coerce_refused(std::move(value), "record");
}

Result<Geometry> coerce_to_geometry(Value value) {
  if (auto* g = std::get_if<Geometry>(&value.variant())) return std::move(*g);
  return coerce_refused(std::move(value), "geometry");
}

Result<std::int64_t> coerce_to_i64(Value value) {
  if (const auto* n = std::get_if<Number>(&value.variant())) {
    if (std::optional<std::int64_t> i = whole_i64(*n)) return *i;
  }
  return coerce_refused(std::move(value), "i64");
}

Result<std::uint64_t> coerce_to_u64(Value value) {
  // An empty answer from whole_u64 falls through to the same refusal as a value that is no number,
  // with the value still unmoved.
  if (const auto* n = std::get_if<Number>(&value.variant())) {
    if (std::optional<std::uint64_t> u = whole_u64(*n)) return *u;
  }
  return coerce_refused(std::move(value), "u64");
}

Result<double> coerce_to_f64(Value value) {
  if (const auto* n = std::get_if<Number>(&value.variant())) return number_as_float(*n);
  return coerce_refused(std::move(value), "f64");
}

Result<Regex> coerce_to_regex(Value value) {
  if (auto* r = std::get_if<Regex>(&value.variant())) return std::move(*r);
  if (const auto* s = std::get_if<Strand>(&value.variant())) return regex_from_text(s->value);
  return coerce_refused(std::move(value), "regex");
}

bool matches_geometry_names(const Value& value, std::span<const std::string> names) {
  const auto* g = std::get_if<Geometry>(&value.variant());
  if (g == nullptr) return false;
  // Indexed by the geometry's variant position, so the names must stay in the order of Geometry's
  // alternatives.
  static constexpr std::string_view kOwnName[] = {"point",      "line",      "polygon",     "multipoint",
                                                  "multiline", "multipolygon", "collection"};
  const std::string_view own = kOwnName[g->index()];
  return std::ranges::any_of(names, [&](const std::string& n) { return n == "feature" || n == own; });
}

Result<Value> coerce_to_array_type(Value value, const Kind& kind) {
  auto* array = std::get_if<Array>(&value.variant());
  if (array == nullptr) return coerce_refused(std::move(value), "array");
  // Elements are moved out, coerced and put back in their own slots, so the array is reused. A
  // failure returns at once and drops the half-converted array, and the refusal carries just the
  // element.
  for (Value& element : array->values) {
    Result<Value> one = coerce_to(std::move(element), kind);
    if (!one) {
      // coerce_to names the element's kind, such as "int", so the refusal is rebuilt around the
      // same element with "array<int>". Other errors pass on unchanged.
      if (const auto* c = one.error().get_if<err::CoerceTo>()) {
        return coerce_refused(c->from.get<Value>(), "array<" + display(kind) + ">");
      }
      return fail(std::move(one.error()));
    }
    element = std::move(*one);
  }
  return value;
}

}  // namespace tolvane::sql
