// Engine values as JSON values.
//
// value_into_json is the bridge to callers that want plain data (the client converts every result
// with readable = false and then decodes the caller's type from the JSON):
//   None, Null -> null; Bool -> boolean; Number -> an integer (non-negative ones unsigned), a float
//   (NaN and infinities null) or, for a Decimal, its text; Strand, Datetime (RFC 3339), Uuid,
//   Param, Table, Regex (its pattern), Constant (its name) -> a string; Duration ->
//   {"secs", "nanos"}; Array, Object -> array, object of the converted members (object keys in
//   ascending byte order); Bytes -> array of integers; Thing -> {"tb", "id": {"String": ...}};
//   Geometry -> its untagged content; every other variant -> its serialised shape (below).
// With readable = true, Duration and Thing become their display texts, Geometry a GeoJSON geometry
// object and Constant its value. On this road the password hash and the signing and sign-in codes
// of user, token and scope definitions held in a value are null: they never reach a client.
//
// The serialised shape (value_to_json and to_json) is the externally tagged form written from the
// field tables: a variant without content is its name ("In"); a variant with content is
// {"Name": content} (a tuple variant's content an array, a struct variant's an object); a record is
// an object of its fields in declaration order, one without fields null; a wrapper is its content;
// a tuple struct an array; an absent optional null. A Value nested in such a shape is "None",
// "Null" or {"Variant": content}, a Number in it {"Int": n}, {"Float": x} or {"Decimal": "1.50"}.
//
// The only failure is a value nested too deep to write safely (ComputationDepthExceeded). Writing
// the same value twice gives the same JSON. Pure; thread-safe.
#pragma once

#include <cstddef>
#include <string>

#include "engine/err/result.h"
#include "engine/sql/fwd.h"
#include "engine/sql/json/json.h"

namespace tolvane::sql {

struct Output;

Result<Json> value_into_json(const Value& value, bool readable);
// The GeoJSON geometry object ("type" first).
Result<Json> geometry_into_json(const Geometry& geometry);

// The serialised shapes.
Result<Json> value_to_json(const Value& value);
Result<Json> to_json(const Thing& thing);
Result<Json> to_json(const Id& id);
Result<Json> to_json(const Kind& kind);
Result<Json> to_json(const Mock& mock);
Result<Json> to_json(const Output& output);
Result<Json> to_json(const Idiom& idiom);
Result<Json> to_json(const Statement& statement);
// The same under the names of the value parts' own writers.
inline Result<Json> id_serialize(const Id& id) { return to_json(id); }
inline Result<Json> kind_serialize(const Kind& kind) { return to_json(kind); }
inline Result<Json> mock_serialize(const Mock& mock) { return to_json(mock); }
inline Result<Json> output_serialize(const Output& output) { return to_json(output); }

// Pieces of the GeoJSON form: the "type" name of a geometry kind (0 point, 1 line, 2 polygon,
// 3 multi-point, 4 multi-line, 5 multi-polygon; any other index is "Point"), and a position [x, y]
// with a non-finite coordinate as null.
std::string geometry_type_name(std::size_t kind_index);
Json point_to_json(double x, double y);
// A record id as text (its display form, table:id).
std::string thing_to_text(const Thing& thing);

}  // namespace tolvane::sql
