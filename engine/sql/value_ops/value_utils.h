// Small shared operations on values: raw text, a total order for keys, NONE as absence, the
// comma-separated display of a list, and the value of a record-id part. Truthiness, raw text and
// the path a value names are members of Value (value.h); their definitions are in value_utils.cpp.
// All are pure apart from the id generators; any thread may call them.
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

// Value::as_raw_string of a value handed over: a string's text is moved out, not copied.
std::string value_into_raw_string(Value value);

// The value order, with unordered pairs counted as equal: for keys of ordered maps.
std::weak_ordering value_total_cmp(const Value& a, const Value& b);

// NONE is absent; everything else (NULL included) is present, moved unchanged.
std::optional<Value> value_into_option(Value value);

// The display text of each value, separated by ", ".
std::string values_comma_display(std::span<const Value> values);

// The value of a record-id part: a Number an Int, a String a text, an Array an array, an Object
// an object; a generator first makes a fresh id (20 random characters, a ULID or a version 7
// uuid, as text).
Value value_from_id(Id id);

}  // namespace tolvane::sql
