// The type:: built-ins computed without the store: the lenient casts (the conversions of casts,
// engine/eval/convert.h, each refusal a bare ConvertTo), type::table, type::thing and the
// type::is:: tests. The argument shapes are those of decode_args.h.
#include <tuple>
#include <utility>
#include <variant>

#include "engine/eval/convert.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/value/id_gen.h"
#include "engine/sql/value_ops/value_utils.h"

namespace tolvane::fnc {
namespace {

// Shared body of the one-argument casts, with the target type chosen by the function pointer. The
// name serves only the decoding of the arguments; the conversion never gets it, so its error goes
// back just as it was made.
Result<sql::Value> cast_one(std::string_view name, Args args, Result<sql::Value> (*convert)(sql::Value)) {
  auto [value] = TRY(decode_args<arg::Any>(name, std::move(args)));
  return convert(std::move(value));
}

// The key of type::thing(table, key).
sql::Id key_of(sql::Value key) {
  // A reference into key, so the moves below take the parts out of this function's own copy. It
  // isn't used again once key itself is moved in the last line.
  auto& v = key.variant();
  // Numbers, arrays and objects become ids of their own kind instead of text, so these tests have
  // to come before the raw-text fallback.
  if (const auto* n = std::get_if<sql::Number>(&v)) return sql::id_from_number(*n);
  if (auto* a = std::get_if<sql::Array>(&v)) return sql::Id(std::move(*a));
  if (auto* o = std::get_if<sql::Object>(&v)) return sql::Id(std::move(*o));
  // Only the id of a record is kept and its table is dropped: table b with the key a:1 gives b:1.
  if (auto* t = std::get_if<sql::Thing>(&v)) return std::move(t->id);
  return sql::Id(sql::value_into_raw_string(std::move(key)));
}

// Tests which alternative the value holds right now and converts nothing, so a string of digits is
// not a number. A value of another type is a plain false, not an error.
template <class T>
Result<sql::Value> is_variant(std::string_view name, Args args) {
  auto [value] = TRY(decode_args<arg::Any>(name, std::move(args)));
  return sql::Value(std::holds_alternative<T>(value.variant()));
}

// A number of kind N, or a geometry of kind G.
template <class Outer, class Inner>
Result<sql::Value> is_inner(std::string_view name, Args args) {
  auto [value] = TRY(decode_args<arg::Any>(name, std::move(args)));
  const auto* outer = std::get_if<Outer>(&value.variant());
  // The null test must come first, since a value of another outer type leaves nothing to
  // dereference; such a value gives false.
  return sql::Value(outer != nullptr && std::holds_alternative<Inner>(*outer));
}

}  // namespace

// This and the casts after it differ only in the conversion they hand to cast_one. The arguments
// are moved along and can't be used afterwards.
Result<sql::Value> type_bool(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_bool);
}
Result<sql::Value> type_datetime(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_datetime);
}
Result<sql::Value> type_decimal(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_decimal);
}
Result<sql::Value> type_duration(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_duration);
}
Result<sql::Value> type_float(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_float);
}
Result<sql::Value> type_int(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_int);
}
// Asks for a number without naming int, float or decimal; which kind comes out is left to the
// conversion.
Result<sql::Value> type_number(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_number);
}
Result<sql::Value> type_point(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_point);
}
Result<sql::Value> type_string(std::string_view name, Args args) {
  return cast_one(name, std::move(args), eval::convert_to_strand);
}

// type::table(value): a record id's table, else the value's raw text as a table name.
Result<sql::Value> type_table(std::string_view name, Args args) {
  auto [value] = TRY(decode_args<arg::Any>(name, std::move(args)));
  // Has to come before the fallback, which would turn the whole record id into text instead of
  // taking its table alone. The name is moved out of the local value.
  if (auto* t = std::get_if<sql::Thing>(&value.variant())) return sql::Value(sql::Table{std::move(t->tb)});
  return sql::Value(sql::Table{sql::value_into_raw_string(std::move(value))});
}

// type::thing(value) reads a record id like a cast; type::thing(table, key) builds one and never
// fails (the table is the first value's raw text).
Result<sql::Value> type_thing(std::string_view name, Args args) {
  auto [first, key] = TRY(decode_args<arg::Any, arg::Opt<arg::Any>>(name, std::move(args)));
  // The missing second argument selects the cast, and this is the one path here where a conversion
  // can refuse the value.
  if (!key) return eval::convert_to_record(std::move(first));
  // The first value is turned into text whole, even when it is a record id; unlike type::table,
  // this doesn't pick out its table.
  return sql::Value(sql::Thing{sql::value_into_raw_string(std::move(first)), key_of(std::move(*key))});
}

// The tests from here to type_is_uuid look at the outer type of the value only. An array counts as
// one whatever it contains, the empty one included.
Result<sql::Value> type_is_array(std::string_view n, Args a) { return is_variant<sql::Array>(n, std::move(a)); }
Result<sql::Value> type_is_bool(std::string_view n, Args a) { return is_variant<bool>(n, std::move(a)); }
Result<sql::Value> type_is_bytes(std::string_view n, Args a) { return is_variant<sql::Bytes>(n, std::move(a)); }
Result<sql::Value> type_is_datetime(std::string_view n, Args a) { return is_variant<sql::Datetime>(n, std::move(a)); }
Result<sql::Value> type_is_duration(std::string_view n, Args a) { return is_variant<sql::Duration>(n, std::move(a)); }
Result<sql::Value> type_is_geometry(std::string_view n, Args a) { return is_variant<sql::Geometry>(n, std::move(a)); }
// None and Null are separate alternatives, so neither value passes the test for the other.
Result<sql::Value> type_is_none(std::string_view n, Args a) { return is_variant<sql::Value::None>(n, std::move(a)); }
Result<sql::Value> type_is_null(std::string_view n, Args a) { return is_variant<sql::Value::Null>(n, std::move(a)); }
// True for every kind of number; the int, float and decimal tests below look one level deeper to
// tell them apart.
Result<sql::Value> type_is_number(std::string_view n, Args a) { return is_variant<sql::Number>(n, std::move(a)); }
Result<sql::Value> type_is_object(std::string_view n, Args a) { return is_variant<sql::Object>(n, std::move(a)); }
Result<sql::Value> type_is_string(std::string_view n, Args a) { return is_variant<sql::Strand>(n, std::move(a)); }
Result<sql::Value> type_is_uuid(std::string_view n, Args a) { return is_variant<sql::Uuid>(n, std::move(a)); }

// Goes by the stored kind and not by the numeric value: 1.0 held as a double is no int, though it
// has no fraction.
Result<sql::Value> type_is_int(std::string_view n, Args a) {
  return is_inner<sql::Number, std::int64_t>(n, std::move(a));
}
Result<sql::Value> type_is_float(std::string_view n, Args a) { return is_inner<sql::Number, double>(n, std::move(a)); }
Result<sql::Value> type_is_decimal(std::string_view n, Args a) {
  return is_inner<sql::Number, sql::Decimal>(n, std::move(a));
}
// A geometry of exactly this kind. An array of two numbers is still an array and gives false,
// whatever type::point makes of it.
Result<sql::Value> type_is_point(std::string_view n, Args a) {
  return is_inner<sql::Geometry, sql::geo::Point>(n, std::move(a));
}
Result<sql::Value> type_is_line(std::string_view n, Args a) {
  return is_inner<sql::Geometry, sql::geo::Line>(n, std::move(a));
}
Result<sql::Value> type_is_polygon(std::string_view n, Args a) {
  return is_inner<sql::Geometry, sql::geo::Polygon>(n, std::move(a));
}
// The multi kinds are distinct from the single ones: a multipoint holding one point passes here
// and fails type_is_point.
Result<sql::Value> type_is_multipoint(std::string_view n, Args a) {
  return is_inner<sql::Geometry, sql::geo::MultiPoint>(n, std::move(a));
}
Result<sql::Value> type_is_multiline(std::string_view n, Args a) {
  return is_inner<sql::Geometry, sql::geo::MultiLine>(n, std::move(a));
}
Result<sql::Value> type_is_multipolygon(std::string_view n, Args a) {
  return is_inner<sql::Geometry, sql::geo::MultiPolygon>(n, std::move(a));
}
// Looks at the kind of the geometry itself and not at its members, so a collection made up of
// points alone is still a collection and no multipoint.
Result<sql::Value> type_is_collection(std::string_view n, Args a) {
  return is_inner<sql::Geometry, sql::geo::Collection>(n, std::move(a));
}

// type::is::record(value, [table]): a record id, of that table (byte for byte) when one is named.
// A table argument that is no text is the bare refusal, as this shape reports it.
Result<sql::Value> type_is_record(std::string_view name, Args args) {
  // Both arguments are decoded before the value is looked at, so a bad table argument is an error
  // even when the value is no record id.
  auto [value, table] = TRY(decode_args_bare<arg::Any, arg::Opt<arg::Text>>(name, std::move(args)));
  const auto* thing = std::get_if<sql::Thing>(&value.variant());
  // The order of the tests guards both dereferences: thing is read only if the value is a record
  // id, and table only if one was given. For person:1, no table or "person" gives true, while
  // "Person" gives false.
  return sql::Value(thing != nullptr && (!table || thing->tb == *table));
}

}  // namespace tolvane::fnc
