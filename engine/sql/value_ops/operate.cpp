#include "engine/sql/value_ops/operate.h"

#include <re2/re2.h>

#include <string>
#include <string_view>
#include <utility>

#include "engine/err/quoted_value.h"
#include "engine/rt/memory_account.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/geometry_ops.h"
#include "engine/util/fuzzy_match.h"

namespace tolvane::sql {
namespace {

bool regex_matches(const Regex& re, std::string_view text) {
  // RE2 is not written for an allocation that throws; its own memory limit bounds a match.
  const rt::OutsideAccount outside;
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re.compiled());
}

// The text a regular expression is matched against, for the kinds it meets: a text, a uuid, a
// record id. Nothing for any other kind.
std::optional<std::string> match_text(const Value& v) {
  if (const auto* s = std::get_if<Strand>(&v.variant())) return s->value;
  if (const auto* u = std::get_if<Uuid>(&v.variant())) return uuid_text(*u);
  if (const auto* t = std::get_if<Thing>(&v.variant())) return display(*t);
  return std::nullopt;
}

// Whether the fuzzy matcher finds the pattern in the text.
bool fuzzy_found(std::string_view text, std::string_view pattern) {
  return util::fuzzy_match(text, pattern).has_value();
}

const Array* as_array(const Value& v) { return std::get_if<Array>(&v.variant()); }
const Geometry* as_geometry(const Value& v) { return std::get_if<Geometry>(&v.variant()); }

// Whether `x` is a member of `set` (an array or a geometry; nothing else holds members).
Result<bool> member(const Value& set, const Value& x) {
  if (const auto* arr = as_array(set)) {
    for (const Value& y : arr->values) {
      if (value_equal(x, y)) return true;
    }
    return false;
  }
  if (as_geometry(set) != nullptr) return value_contains(set, x);
  return false;
}

bool holds_members(const Value& v) { return as_array(v) != nullptr || as_geometry(v) != nullptr; }

// Every element of `items` is a member of `set` (`items` non-empty, `set` holds members).
Result<bool> all_members(const Array& items, const Value& set) {
  for (const Value& x : items.values) {
    if (!TRY(member(set, x))) return false;
  }
  return true;
}

Result<bool> any_member(const Array& items, const Value& set) {
  for (const Value& x : items.values) {
    if (TRY(member(set, x))) return true;
  }
  return false;
}

template <bool (*Test)(const Value&, const Value&)>
Value all_of(const Value& a, const Value& b) {
  if (const auto* arr = as_array(a)) {
    for (const Value& e : arr->values) {
      if (!Test(e, b)) return Value(false);
    }
    return Value(true);
  }
  return Value(Test(a, b));
}

template <bool (*Test)(const Value&, const Value&)>
Value any_of(const Value& a, const Value& b) {
  if (const auto* arr = as_array(a)) {
    for (const Value& e : arr->values) {
      if (Test(e, b)) return Value(true);
    }
    return Value(false);
  }
  return Value(Test(a, b));
}

// CONTAINSALL of (set, items) and ALLINSIDE of (items, set) are the same test.
Result<Value> all_in(const Value& set, const Value& items) {
  const auto* list = as_array(items);
  if (list == nullptr) return Value(false);
  if (list->values.empty()) return Value(true);
  if (!holds_members(set)) return Value(false);
  return Value(TRY(all_members(*list, set)));
}

Result<Value> any_in(const Value& set, const Value& items) {
  const auto* list = as_array(items);
  if (list == nullptr || list->values.empty()) return Value(false);
  if (!holds_members(set)) return Value(false);
  return Value(TRY(any_member(*list, set)));
}

Result<Value> none_in(const Value& set, const Value& items) {
  const auto* list = as_array(items);
  if (list == nullptr || list->values.empty()) return Value(true);
  if (!holds_members(set)) return Value(true);
  return Value(!TRY(any_member(*list, set)));
}

}  // namespace

bool value_equal(const Value& a, const Value& b) {
  const auto& x = a.variant();
  const auto& y = b.variant();
  if (const auto* re = std::get_if<Regex>(&y)) {
    if (const auto* other = std::get_if<Regex>(&x)) return other->pattern() == re->pattern();
    if (auto text = match_text(a)) return regex_matches(*re, *text);
  }
  if (const auto* re = std::get_if<Regex>(&x)) {
    if (auto text = match_text(b)) return regex_matches(*re, *text);
    return false;
  }
  // Apart from the regular expressions, the listed kinds meet only their own kind, with the
  // structural equality; every other kind is compared structurally too.
  return value_eq(a, b);
}

bool value_fuzzy(const Value& a, const Value& b) {
  const auto* pattern = std::get_if<Strand>(&b.variant());
  if (const auto* s = std::get_if<Strand>(&a.variant())) {
    return pattern != nullptr && fuzzy_found(s->value, pattern->value);
  }
  if (const auto* u = std::get_if<Uuid>(&a.variant())) {
    return pattern != nullptr && fuzzy_found(uuid_text(*u), pattern->value);
  }
  return value_equal(a, b);
}

Result<bool> value_contains(const Value& a, const Value& b) {
  if (const auto* arr = as_array(a)) {
    for (const Value& e : arr->values) {
      if (value_equal(e, b)) return true;
    }
    return false;
  }
  const auto* needle = std::get_if<Strand>(&b.variant());
  if (const auto* s = std::get_if<Strand>(&a.variant())) {
    return needle != nullptr && s->value.find(needle->value) != std::string::npos;
  }
  if (const auto* u = std::get_if<Uuid>(&a.variant())) {
    return needle != nullptr && uuid_text(*u).find(needle->value) != std::string::npos;
  }
  if (const auto* g = as_geometry(a)) {
    if (const auto* h = as_geometry(b)) return geometry_contains(*g, *h);
  }
  return false;
}

Value operate_not(const Value& v) { return Value(!v.is_truthy()); }
Value operate_or(Value a, Value b) { return a.is_truthy() ? std::move(a) : std::move(b); }
Value operate_and(Value a, Value b) { return a.is_truthy() ? std::move(b) : std::move(a); }

Value operate_all_equal(const Value& a, const Value& b) { return all_of<value_equal>(a, b); }
Value operate_any_equal(const Value& a, const Value& b) { return any_of<value_equal>(a, b); }
Value operate_all_like(const Value& a, const Value& b) { return all_of<value_fuzzy>(a, b); }
Value operate_any_like(const Value& a, const Value& b) { return any_of<value_fuzzy>(a, b); }

Result<Value> operate_contain_all(const Value& a, const Value& b) { return all_in(a, b); }
Result<Value> operate_contain_any(const Value& a, const Value& b) { return any_in(a, b); }
Result<Value> operate_contain_none(const Value& a, const Value& b) { return none_in(a, b); }
Result<Value> operate_all_inside(const Value& a, const Value& b) { return all_in(b, a); }
Result<Value> operate_any_inside(const Value& a, const Value& b) { return any_in(b, a); }
Result<Value> operate_none_inside(const Value& a, const Value& b) { return none_in(b, a); }

Result<std::vector<Number>> vector_from_value(Value value) {
  auto* arr = std::get_if<Array>(&value.variant());
  if (arr == nullptr) return fail(err::InvalidVectorValue{err::quoted_value(display(value))});
  std::vector<Number> out;
  out.reserve(arr->values.size());
  for (const Value& e : arr->values) {
    const auto* n = std::get_if<Number>(&e.variant());
    // A nested list is no number either: it is told by the same conversion text.
    if (n == nullptr) {
      const EngineError cause(err::TryFrom{err::quoted_value(display(e)), "Number"});
      return fail(err::InvalidVectorValue{cause.to_string()});
    }
    out.push_back(*n);
  }
  return out;
}

}  // namespace tolvane::sql
