// Strict coercion of a computed value to a declared type: the kinds of field definitions and of
// custom-function parameters, and the fixed targets the built-ins' argument checks ask for.
//
// Nothing is read out of text (a string never becomes a number, datetime, uuid or record id).
// Numbers change form only so:
//   float -> int     only when whole; saturated at the target's bounds (a negative whole float
//                    gives 0 for u64); NaN and the infinities are refused
//   decimal -> int   only when whole (2.00 is whole) and it fits the target
//   int -> u64       the 64 bits read as unsigned (-1 gives 2^64 - 1)
//   int, decimal -> float  the nearest float, never refused
//   float -> decimal refused for NaN, the infinities and magnitudes beyond the decimal range
// A datetime or uuid becomes text only for the string kind (RFC 3339 in UTC; hyphenated lower case).
//
// A refusal is CoerceTo {from: the refused value, handed back untouched; into: the text of the
// kind asked for}; for a kind that holds others the text is the outermost kind's and `from` the
// innermost value that failed (an element of an array). A set or array above its maximum length
// is LengthInvalid. Each operation takes its value and gives it back as it is when it already has
// the asked form. Pure; any thread (coerce_to_regex uses the process-wide regex cache).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/err/result.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

Result<Value> coerce_to(Value value, const Kind& kind);

// The fixed targets; each refusal names its own word ("string", "record", "geometry", "i64",
// "u64", "f64", "regex").
Result<std::string> coerce_to_string(Value value);
Result<Thing> coerce_to_record(Value value);
Result<Geometry> coerce_to_geometry(Value value);
Result<std::int64_t> coerce_to_i64(Value value);
Result<std::uint64_t> coerce_to_u64(Value value);
Result<double> coerce_to_f64(Value value);
// A text is compiled through the regex cache; a pattern that does not compile is InvalidRegex.
Result<Regex> coerce_to_regex(Value value);

// Whether the value is a geometry of one of the named types: "feature" names every geometry,
// "point", "line", "polygon", "multipoint", "multiline", "multipolygon" and "collection" their own
// type only (exact, case-sensitive). False for anything that is not a geometry.
bool matches_geometry_names(const Value& value, std::span<const std::string> names);

// An array whose elements each coerce to `kind`: CoerceTo "array" for a value that is not an
// array, "array<kind>" (with the refused element) for an element that does not coerce.
Result<Value> coerce_to_array_type(Value value, const Kind& kind);

}  // namespace tolvane::sql
