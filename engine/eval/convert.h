// The lenient conversion of a value to a kind: casts (<int> "5", element by element for set and
// array kinds) and the type:: built-ins. Unlike the strict coercion (engine/sql/value_ops/coerce.h)
// it reads values out of text:
//   bool      true, false; the texts "true" and "false" exactly
//   int       numbers (a float or decimal only when whole, floats saturated); a whole text of an
//             optional sign and ASCII digits within 64 bits
//   float     numbers; a text of a sign, digits, fraction and exponent, or inf, infinity, nan
//   decimal   numbers (not NaN or the infinities); a text the decimal reader takes
//   number    numbers; a text read as an int, else as a float (never as a decimal)
//   string    everything but NONE, NULL and bytes: a string's own text, a datetime's RFC 3339
//             text, a uuid's hyphenated text, anything else its display text (1.5f, person:1)
//   datetime, duration, record   the value itself, or a text the query parser reads as one whole
//   point     a point, or an array of exactly two numbers
//   bytes     bytes, or the UTF-8 bytes of a text
//   uuid      a uuid, or a text of 32 hex digits, the hyphenated 36, that in braces, or that
//             after "urn:uuid:" (the prefix in lower case; digits in either case)
//   record<t>, geometry<n>   a record id of a listed table, a geometry of a named type (no text)
//   option, either, set, array   as the kind walk says (engine/sql/value_ops/kind_walk.h)
//
// A value that does not convert is ConvertTo {from: the value (or the element of an array) given
// back untouched; into: the text of the whole kind asked for}; the per-kind converters name their
// own word ("int", "string", ...). A set or array above its maximum is LengthInvalid.
// Pure; any thread.
#pragma once

#include <string>

#include "engine/err/result.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

Result<sql::Value> convert_to(sql::Value value, const sql::Kind& kind);

Result<sql::Value> convert_to_bool(sql::Value value);
Result<sql::Value> convert_to_int(sql::Value value);
Result<sql::Value> convert_to_float(sql::Value value);
Result<sql::Value> convert_to_decimal(sql::Value value);
Result<sql::Value> convert_to_number(sql::Value value);
Result<sql::Value> convert_to_strand(sql::Value value);
Result<std::string> convert_to_string(sql::Value value);
Result<sql::Value> convert_to_datetime(sql::Value value);
Result<sql::Value> convert_to_duration(sql::Value value);
Result<sql::Value> convert_to_point(sql::Value value);
Result<sql::Value> convert_to_record(sql::Value value);
Result<sql::Value> convert_to_geometry(sql::Value value);

}  // namespace tolvane::eval
