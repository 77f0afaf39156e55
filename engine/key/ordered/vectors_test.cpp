// Every worked byte vector of the key encoding in one table: each row encodes a value or part and
// compares the bytes; rows that hold a whole Value also read the bytes back.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "engine/key/ordered/datetime_key.h"
#include "engine/key/ordered/field_writers.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/ast/output.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/thing.h"

namespace tolvane::key::ordered {
namespace engine_key_ordered_vectors_test {

using testing::cat;
using testing::hex;
using testing::text_bytes;
using testing::to_hex;

using Encode = std::function<EncodeResult<KeyBytes>()>;

// One row of the table. The encoding is stored as a callable and not as finished bytes, so it runs
// inside the test loop, where a refusal is reported under the row's name.
struct Vector {
  std::string name;
  Encode encode;
  KeyBytes expected;
  bool value_round_trip = false;  // the row encodes a Value: read it back too
  // What the bytes must read back to. Rows made by part_row leave it at the default None, and the
  // loop looks at it only when value_round_trip is set.
  sql::Value value{};
};

// Lets one row type hold both kinds of writer: those that cannot fail and return void, such as
// write_f64, and those that return an EncodeResult, such as write_text.
template <class F>
Encode bytes_of(F f) {
  // The writer is captured by value because the returned callable outlives this call. Each run
  // starts from its own empty buffer, so the expected bytes are the whole output and running a row
  // twice gives the same result.
  return [f]() -> EncodeResult<KeyBytes> {
    KeyBytes out;
    // The test must be made at compile time: storing the result of a void call in a variable, as
    // the other branch does, would not compile.
    if constexpr (std::is_void_v<decltype(f(out))>) {
      f(out);
    } else {
      auto r = f(out);
      // Only the error travels on. Bytes written before the refusal are dropped with the local
      // buffer.
      if (!r) return std::unexpected(r.error());
    }
    return out;
  };
}

// Builds a row for a complete Value, whose bytes therefore start with the Value's own variant
// index, and turns on the read-back check. The bytes must be the full encoding, since the loop
// also expects the reader to end up empty.
Vector value_row(std::string name, sql::Value v, KeyBytes expected) {
  // The lambda takes its own copy of v here, before the next statement moves v into the row.
  // Swapping the two steps would encode a moved-from value.
  Encode e = bytes_of([v](KeyBytes& out) { return value_ordered_write(v, out); });
  return Vector{std::move(name), std::move(e), std::move(expected), true, std::move(v)};
}

// Builds a row that is compared in one direction only. It serves pieces that are not a Value, such
// as an Id or a bare double, and output that was cut short and could not be read back.
Vector part_row(std::string name, Encode e, KeyBytes expected) {
  return Vector{std::move(name), std::move(e), std::move(expected)};
}

// Turns an alternative such as Kind::Int into a Kind through the parameter's conversion. In the
// cast row that Kind gives 00000008, between the Value index 00000012 and the number being cast.
sql::Kind kind_of(sql::Kind k) { return k; }

// The nanoseconds are passed on unchecked, so a row can give a billion or more, which is how the
// leap second row is expressed.
sql::Datetime at(std::int64_t secs, std::uint32_t nanos = 0) { return sql::Datetime{secs, nanos}; }

// 2024-01-02T03:04:05Z
constexpr std::int64_t kSample = 1704164645;

// A datetime is keyed as text, so the expected bytes are its characters and the 00 terminator. For
// 2024-01-02T03:04:05Z that is 20 characters plus one byte, with no length in front.
KeyBytes datetime_text(std::string_view text) { return cat(text_bytes(text), hex("00")); }

// Builds the table anew on each call. Locals used inside a row's lambda are captured by value,
// because the rows are run after this function has returned.
std::vector<Vector> vectors() {
  // Sixteen different bytes, so a swapped, lost or repeated one shows up in the comparison. They
  // appear in three forms below: as a Value with index and length (28 bytes), as a byte string
  // with its length (24 bytes) and as fixed bytes (16 bytes).
  const KeyBytes uuid16 = hex("00112233445566778899AABBCCDDEEFF");
  sql::Uuid uuid;
  std::copy(uuid16.begin(), uuid16.end(), uuid.bytes.begin());

  sql::Object ab;
  ab.entries.emplace("b", sql::Value(true));  // inserted out of order on purpose
  // With b holding true, the encoding ends in 01 01: the first is the boolean, the second closes
  // the entry list. The key a comes first as 6100, then 00000001 for NULL.
  ab.entries.emplace("a", sql::Value(sql::Value::Null{}));
  sql::Object empty_key;
  // An empty key still writes its terminator 00, so the entry is neither empty nor begins with 01,
  // and write_element accepts it. The whole object is then 00 for the key, 00000000 for NONE and
  // 01 for the end.
  empty_key.entries.emplace("", sql::Value(sql::Value::None{}));

  sql::DefineTableStatement table;
  // Only the name is set. The row that uses this table compares just the leading indexes, so the
  // defaults of the other members do not matter to it.
  table.name = sql::Ident{"t"};
  sql::DefineNamespaceStatement ns;
  // The name becomes 6E7300. In the expected bytes it stands between two single 00 bytes that come
  // from the statement's other members, left at their defaults.
  ns.name = sql::Ident{"ns"};

  // Spaces and bars in the hex only group the bytes. Int -1 is index 3 for the number, index 0 for
  // the integer, then FFFFFFFFFFFFFFFF with its sign bit flipped, 7FFFFFFFFFFFFFFF. Float 2.0 has
  // the bits 4000000000000000, and setting the sign bit gives C000000000000000. A negative float
  // has every bit inverted instead, so -1.0 goes from BFF0000000000000 to 400FFFFFFFFFFFFF, and
  // -0.0 lands just below +0.0. In the polygon with a hole, one 01 closes the exterior, the next
  // closes the hole and the last closes the list of holes.
  return {
      // The Value variants.
      value_row("None", sql::Value(), hex("00000000")),
      value_row("Null", sql::Value(sql::Value::Null{}), hex("00000001")),
      value_row("true", sql::Value(true), hex("00000002 01")),
      value_row("false", sql::Value(false), hex("00000002 00")),
      value_row("Int -1", sql::Value(sql::Number{std::int64_t{-1}}), hex("00000003 00000000 7FFFFFFFFFFFFFFF")),
      value_row("Int 0", sql::Value(sql::Number{std::int64_t{0}}), hex("00000003 00000000 8000000000000000")),
      value_row("Int 1", sql::Value(sql::Number{std::int64_t{1}}), hex("00000003 00000000 8000000000000001")),
      value_row("Int min", sql::Value(sql::Number{std::numeric_limits<std::int64_t>::min()}),
                hex("00000003 00000000 0000000000000000")),
      value_row("Float +0.0", sql::Value(sql::Number{0.0}), hex("00000003 00000001 8000000000000000")),
      value_row("Float -0.0", sql::Value(sql::Number{-0.0}), hex("00000003 00000001 7FFFFFFFFFFFFFFF")),
      value_row("Float 2.0", sql::Value(sql::Number{2.0}), hex("00000003 00000001 C000000000000000")),
      value_row("Strand empty", sql::Value(sql::Strand{""}), hex("00000004 00")),
      value_row("Strand ab", sql::Value(sql::Strand{"ab"}), hex("00000004 616200")),
      value_row("Duration 1.5 s", sql::Value(sql::Duration{1, 500'000'000}),
                hex("00000005 0000000000000001 1DCD6500")),
      value_row("Datetime", sql::Value(at(kSample)), cat(hex("00000006"), datetime_text("2024-01-02T03:04:05Z"))),
      value_row("Uuid", sql::Value(uuid), cat(hex("00000007 0000000000000010"), uuid16)),
      value_row("Array [1]", sql::Value(sql::Array{{sql::Value(sql::Number{std::int64_t{1}})}}),
                hex("00000008 | 00000003 00000000 8000000000000001 | 01")),
      value_row("Array empty", sql::Value(sql::Array{}), hex("00000008 01")),
      value_row("Object empty", sql::Value(sql::Object{}), hex("00000009 01")),
      value_row("Object {a: NULL, b: true}", sql::Value(ab), hex("00000009 6100 00000001 6200 00000002 01 01")),
      value_row("Object empty key", sql::Value(empty_key), hex("00000009 00 00000000 01")),
      value_row("Bytes", sql::Value(sql::Bytes{{0xAB, 0xCD}}), hex("0000000B 0000000000000002 ABCD")),
      value_row("Thing person:1", sql::Value(sql::Thing{"person", sql::Id{std::int64_t{1}}}),
                hex("0000000C 706572736F6E00 00000000 8000000000000001")),
      value_row("Param", sql::Value(sql::Param{sql::Ident{"x"}}), hex("0000000D 7800")),
      value_row("Table", sql::Value(sql::Table{"t"}), hex("0000000F 7400")),
      value_row("Mock Count t 3", sql::Value(sql::Mock{sql::Mock::Count{"t", 3}}),
                hex("00000010 00000000 7400 0000000000000003")),
      value_row("Mock Range t 1 5", sql::Value(sql::Mock{sql::Mock::Range{"t", 1, 5}}),
                hex("00000010 00000001 7400 0000000000000001 0000000000000005")),
      value_row("Constant MathPi", sql::Value(sql::Constant::MathPi), hex("00000017 00000011")),
      value_row("Range t:1.. (Included 1, Unbounded)",
                sql::Value(sql::Range{"t", sql::Bound::Included{sql::Id{std::int64_t{1}}}, sql::Bound::Unbounded{}}),
                hex("00000014 7400 00000001 00000000 8000000000000001 00000000")),
      value_row("Range t:..<2 (Unbounded, Excluded 2)",
                sql::Value(sql::Range{"t", sql::Bound::Unbounded{}, sql::Bound::Excluded{sql::Id{std::int64_t{2}}}}),
                hex("00000014 7400 00000000 00000002 00000000 8000000000000002")),
      value_row("Cast <int> 1", sql::Value(sql::Cast{kind_of(sql::Kind::Int{}), sql::Value(sql::Number{std::int64_t{1}})}),
                hex("00000012 00000008 00000003 00000000 8000000000000001")),
      value_row("Idiom a", sql::Value(sql::Idiom{{sql::Part{sql::Part::Field{sql::Ident{"a"}}}}}),
                hex("0000000E 00000004 6100 01")),
      value_row("Geometry Point (1, 2)", sql::Value(sql::Geometry{sql::geo::Point{1.0, 2.0}}),
                hex("0000000A 00000000 BFF0000000000000 C000000000000000")),
      value_row("Geometry Line", sql::Value(sql::Geometry{sql::geo::Line{{{0.0, 1.0}}}}),
                hex("0000000A 00000001 8000000000000000 BFF0000000000000 01")),
      value_row("Geometry Point (-1, 0)", sql::Value(sql::Geometry{sql::geo::Point{-1.0, 0.0}}),
                hex("0000000A 00000000 400FFFFFFFFFFFFF 8000000000000000")),
      value_row("Geometry empty Line", sql::Value(sql::Geometry{sql::geo::Line{}}), hex("0000000A 00000001 01")),
      value_row("Geometry empty Collection", sql::Value(sql::Geometry{sql::geo::Collection{}}),
                hex("0000000A 00000006 01")),
      value_row("Geometry Polygon, empty exterior, no holes", sql::Value(sql::Geometry{sql::geo::Polygon{}}),
                hex("0000000A 00000002 01 01")),
      value_row("Geometry Polygon with a hole",
                sql::Value(sql::Geometry{sql::geo::Polygon{sql::geo::Line{{{0.0, 1.0}}}, {sql::geo::Line{{{-0.0, 0.0}}}}}}),
                hex("0000000A 00000002 8000000000000000 BFF0000000000000 01 7FFFFFFFFFFFFFFF 8000000000000000 01 01")),
      value_row("Geometry MultiLine",
                sql::Value(sql::Geometry{sql::geo::MultiLine{{sql::geo::Line{{{1.0, 0.0}}}, sql::geo::Line{{{0.0, 0.0}}}}}}),
                hex("0000000A 00000004 BFF0000000000000 8000000000000000 01 8000000000000000 8000000000000000 01 01")),
      value_row("Geometry Collection of a MultiPoint",
                sql::Value(sql::Geometry{sql::geo::Collection{{sql::Geometry{sql::geo::MultiPoint{{{0.0, 0.0}}}}}}}),
                hex("0000000A 00000006 00000003 8000000000000000 8000000000000000 01 01")),
      // Numbers: kinds, floats, decimals.
      value_row("Float 1.5", sql::Value(sql::Number{1.5}), hex("00000003 00000001 BFF8000000000000")),
      value_row("Decimal 1.50", sql::Value(sql::Number{*sql::Decimal::from_str("1.50")}),
                hex("00000003 00000002 312E353000")),
      part_row("text ab", bytes_of([](KeyBytes& o) { return text_ordered_write("ab", o); }), hex("616200")),
      part_row("Output After", bytes_of([](KeyBytes& o) { return output_ordered_write(sql::Output{sql::Output::After{}}, o); }),
               hex("00000003")),
      part_row("Number Int 7", bytes_of([](KeyBytes& o) { return number_ordered_write(sql::Number{std::int64_t{7}}, o); }),
               hex("00000000 8000000000000007")),
      part_row("Number Float 1.5", bytes_of([](KeyBytes& o) { return number_ordered_write(sql::Number{1.5}, o); }),
               hex("00000001 BFF8000000000000")),
      part_row("Decimal 0", bytes_of([](KeyBytes& o) { return number_ordered_write(sql::Number{sql::Decimal()}, o); }),
               hex("00000002 3000")),
      part_row("Decimal -0.5",
               bytes_of([](KeyBytes& o) { return number_ordered_write(sql::Number{*sql::Decimal::from_str("-0.5")}, o); }),
               cat(hex("00000002"), cat(text_bytes("-0.5"), hex("00")))),
      part_row("Decimal 100.00",
               bytes_of([](KeyBytes& o) { return number_ordered_write(sql::Number{*sql::Decimal::from_str("100.00")}, o); }),
               cat(hex("00000002"), cat(text_bytes("100.00"), hex("00")))),
      part_row("Decimal 0.05",
               bytes_of([](KeyBytes& o) { return number_ordered_write(sql::Number{*sql::Decimal::from_str("0.05")}, o); }),
               cat(hex("00000002"), cat(text_bytes("0.05"), hex("00")))),
      part_row("f64 0.0", bytes_of([](KeyBytes& o) { write_f64(o, 0.0); }), hex("8000000000000000")),
      part_row("f64 -0.0", bytes_of([](KeyBytes& o) { write_f64(o, -0.0); }), hex("7FFFFFFFFFFFFFFF")),
      part_row("f64 1.0", bytes_of([](KeyBytes& o) { write_f64(o, 1.0); }), hex("BFF0000000000000")),
      part_row("f64 -1.0", bytes_of([](KeyBytes& o) { write_f64(o, -1.0); }), hex("400FFFFFFFFFFFFF")),
      part_row("i64 5", bytes_of([](KeyBytes& o) { write_i64(o, 5); }), hex("8000000000000005")),
      // Primitives.
      part_row("empty text", bytes_of([](KeyBytes& o) { return write_text(o, ""); }), hex("00")),
      part_row("empty list", bytes_of([](KeyBytes& o) { return array_field_ordered_write(o, {}); }), hex("01")),
      part_row("absent option", bytes_of([](KeyBytes& o) { opt_u64_field_ordered_write(o, std::nullopt); }), hex("00")),
      part_row("present u64 option", bytes_of([](KeyBytes& o) { opt_u64_field_ordered_write(o, 9); }),
               hex("01 0000000000000009")),
      // Record ids.
      part_row("Id 42", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{std::int64_t{42}}, o); }),
               hex("00000000 800000000000002A")),
      part_row("Id -1", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{std::int64_t{-1}}, o); }),
               hex("00000000 7FFFFFFFFFFFFFFF")),
      part_row("Id 0", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{std::int64_t{0}}, o); }),
               hex("00000000 8000000000000000")),
      part_row("Id min", bytes_of([](KeyBytes& o) {
                 // The smallest integer has only its sign bit set, so flipping that bit leaves
                 // eight zero bytes. It is the lowest key among integer ids, followed in order by
                 // -1 at 7FFFFFFFFFFFFFFF and 0 at 8000000000000000.
                 return id_ordered_write(sql::Id{std::numeric_limits<std::int64_t>::min()}, o);
               }),
               hex("00000000 0000000000000000")),
      part_row("Id abc", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{std::string("abc")}, o); }),
               hex("00000001 61626300")),
      part_row("Id empty string", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{std::string()}, o); }),
               hex("00000001 00")),
      part_row("Id empty array", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{sql::Array{}}, o); }),
               hex("00000002 01")),
      part_row("Id empty object", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{sql::Object{}}, o); }),
               hex("00000003 01")),
      part_row("Id Ulid", bytes_of([](KeyBytes& o) { return id_ordered_write(sql::Id{sql::Gen::Ulid}, o); }),
               hex("00000004 00000001")),
      part_row("Thing room:abc",
               bytes_of([](KeyBytes& o) { return thing_ordered_write(sql::Thing{"room", sql::Id{std::string("abc")}}, o); }),
               hex("726F6F6D00 00000001 61626300")),
      part_row("opt Id absent", bytes_of([](KeyBytes& o) { return opt_id_field_ordered_write(o, nullptr); }), hex("00")),
      part_row("opt Id 1", bytes_of([](KeyBytes& o) {
                 // The writer takes a pointer, with null standing for an absent id, so the id
                 // needs a name and must live until the call returns.
                 const sql::Id id{std::int64_t{1}};
                 // The tag 01 comes first, then the same twelve bytes id_ordered_write gives for
                 // this id: four for the alternative and eight for the integer. The absent case
                 // above is the single byte 00.
                 return opt_id_field_ordered_write(o, &id);
               }),
               hex("01 00000000 8000000000000001")),
      // Mock, Kind, three-variant enumerations.
      part_row("Mock Count t 3", bytes_of([](KeyBytes& o) { return mock_ordered_write(sql::Mock{sql::Mock::Count{"t", 3}}, o); }),
               hex("00000000 7400 0000000000000003")),
      part_row("Kind record<user>",
               bytes_of([](KeyBytes& o) { return kind_ordered_write(sql::Kind{sql::Kind::Record{{sql::Table{"user"}}}}, o); }),
               hex("0000000E 7573657200 01")),
      part_row("Kind option<string>", bytes_of([](KeyBytes& o) {
                 // Index 00000010 for the option kind is followed directly by 0000000C for string.
                 // The nested kind adds no tag or length of its own.
                 return kind_ordered_write(sql::Kind{sql::Kind::Option{sql::Kind{sql::Kind::String{}}}}, o);
               }),
               hex("00000010 0000000C")),
      part_row("Kind array<int, 10>", bytes_of([](KeyBytes& o) {
                 // After the index 00000013 and the element kind 00000008 comes the size limit. It
                 // is optional, so 01 marks it as present before the eight bytes of 10, which end
                 // in 0A.
                 return kind_ordered_write(sql::Kind{sql::Kind::Array{sql::Kind{sql::Kind::Int{}}, 10}}, o);
               }),
               hex("00000013 00000008 01 000000000000000A")),
      part_row("Kind option<option<int>>", bytes_of([](KeyBytes& o) {
                 // Two option layers must stay two: the index 00000010 appears twice before the
                 // 00000008 of int, so option<int> and option<option<int>> have different keys.
                 sql::Kind inner{sql::Kind::Option{sql::Kind{sql::Kind::Int{}}}};
                 return kind_ordered_write(sql::Kind{sql::Kind::Option{std::move(inner)}}, o);
               }),
               hex("00000010 00000010 00000008")),
      part_row("Dir In", bytes_of([](KeyBytes& o) { unit3_ordered_write(o, sql::Dir::In); }), hex("00000000")),
      part_row("Dir Out", bytes_of([](KeyBytes& o) { unit3_ordered_write(o, sql::Dir::Out); }), hex("00000001")),
      part_row("Dir Both", bytes_of([](KeyBytes& o) { unit3_ordered_write(o, sql::Dir::Both); }), hex("00000002")),
      part_row("Gen Uuid", bytes_of([](KeyBytes& o) { unit3_ordered_write(o, sql::Gen::Uuid); }), hex("00000002")),
      part_row("Role Owner", bytes_of([](KeyBytes& o) { unit3_ordered_write(o, iam::Role::Owner); }), hex("00000002")),
      // Durations.
      part_row("Duration 1.5 s", bytes_of([](KeyBytes& o) { duration_key_serialize(o, sql::Duration{1, 500'000'000}); }),
               hex("0000000000000001 1DCD6500")),
      part_row("Duration zero", bytes_of([](KeyBytes& o) { duration_key_serialize(o, sql::Duration{}); }),
               hex("0000000000000000 00000000")),
      part_row("Duration max", bytes_of([](KeyBytes& o) {
                 // Both parts are unsigned, so no sign bit is flipped and the largest second count
                 // stays all FF. 999,999,999 nanoseconds is 3B9AC9FF in four bytes. The fixed
                 // widths make durations sort by seconds first, then by nanoseconds.
                 duration_key_serialize(o, sql::Duration{UINT64_MAX, 999'999'999});
               }),
               hex("FFFFFFFFFFFFFFFF 3B9AC9FF")),
      // Datetimes.
      part_row("Datetime whole second", bytes_of([](KeyBytes& o) { datetime_ordered_write(o, at(kSample)); }),
               datetime_text("2024-01-02T03:04:05Z")),
      part_row("Datetime 500 ms", bytes_of([](KeyBytes& o) { datetime_ordered_write(o, at(kSample, 500'000'000)); }),
               datetime_text("2024-01-02T03:04:05.500Z")),
      part_row("Datetime 123456 us", bytes_of([](KeyBytes& o) { datetime_ordered_write(o, at(kSample, 123'456'000)); }),
               datetime_text("2024-01-02T03:04:05.123456Z")),
      part_row("Datetime 1 ns", bytes_of([](KeyBytes& o) { datetime_ordered_write(o, at(kSample, 1)); }),
               datetime_text("2024-01-02T03:04:05.000000001Z")),
      part_row("Datetime year 10000", bytes_of([](KeyBytes& o) { datetime_ordered_write(o, at(253402300800)); }),
               datetime_text("+10000-01-01T00:00:00Z")),
      part_row("Datetime year -1", bytes_of([](KeyBytes& o) { datetime_ordered_write(o, at(-62198755200)); }),
               datetime_text("-0001-01-01T00:00:00Z")),
      part_row("Datetime year 42", bytes_of([](KeyBytes& o) { datetime_ordered_write(o, at(-60841756800)); }),
               datetime_text("0042-01-01T00:00:00Z")),
      part_row("Datetime leap second", bytes_of([](KeyBytes& o) {
                 // Nanoseconds past one billion mark the leap second: 1,250,000,000 is one extra
                 // second on top of :59, printed as :60, with the remaining 250,000,000 printed as
                 // .250.
                 datetime_ordered_write(o, at(1483228799, 1'250'000'000));  // 2016-12-31T23:59:59 + leap
               }),
               datetime_text("2016-12-31T23:59:60.250Z")),
      // Objects and statements.
      part_row("Object empty", bytes_of([](KeyBytes& o) { return object_ordered_write(sql::Object{}, o); }), hex("01")),
      part_row("INFO FOR ROOT", bytes_of([](KeyBytes& o) {
                 // Two indexes and nothing else: 0000000C picks the INFO statement and 00000000
                 // its ROOT form, which has no fields to write.
                 return statement_ordered_write(sql::Statement{sql::InfoStatement{sql::InfoStatement::Root{}}}, o);
               }),
               hex("0000000C 00000000")),
      part_row("DEFINE NAMESPACE ns", bytes_of([ns](KeyBytes& o) {
                 // The statement union writes 00000008 for DEFINE, and the define union inside it
                 // writes 00000000 for NAMESPACE. The fields of the namespace statement follow
                 // without any separator.
                 return statement_ordered_write(sql::Statement{sql::DefineStatement{ns}}, o);
               }),
               hex("00000008 00000000 00 6E7300 00")),
      part_row("DEFINE TABLE in a subquery (its first 12 bytes)", bytes_of([table](KeyBytes& o) -> EncodeResult<void> {
                 // Three nested unions each write four bytes: 00000019 for the subquery in the
                 // Value, 00000009 for DEFINE in the subquery and 00000007 for TABLE in the define
                 // statement. The row fixes this path and leaves the table's own fields out.
                 auto r = value_ordered_write(sql::Value(sql::Subquery{sql::DefineStatement{table}}), o);
                 // The cut happens only after a successful write and only when there is more than
                 // the three indexes. A shorter output stays as it is, so the comparison still
                 // catches it instead of having it padded with zeros.
                 if (r && o.size() > 12) o.resize(12);
                 return r;
               }),
               hex("00000019 00000009 00000007")),
      part_row("SELECT split present and empty", bytes_of([](KeyBytes& o) {
                 // Composed from the two primitives and not from a SELECT statement. It shows that
                 // equal bytes are told apart by position: the first 01 says the option is
                 // present, the second ends a list without elements.
                 KeyBytes b;
                 write_option_tag(b, true);
                 write_list_end(b);
                 // Replaces the row's buffer, which is still empty when bytes_of runs the lambda,
                 // so no earlier bytes are lost.
                 o = b;
               }),
               hex("01 01")),
      part_row("node id, 16 raw bytes", bytes_of([uuid16](KeyBytes& o) { fixed_bytes_ordered_write(o, uuid16); }),
               uuid16),
      part_row("LIVE id, a 16-byte string", bytes_of([uuid16](KeyBytes& o) { byte_string_ordered_write(o, uuid16); }),
               cat(hex("0000000000000010"), uuid16)),
  };
}

// Runs each row through its writer and compares the bytes. Value rows then go the whole circle,
// from bytes to value and back to bytes, so writer and reader are held to the same layout.
TEST(OrderedKeyVectors, EveryWorkedVector) {
  for (const Vector& row : vectors()) {
    // Puts the row's name on every failure in this pass, since all rows share the same checks.
    SCOPED_TRACE(row.name);
    auto bytes = row.encode();
    // A refusal stops the whole test here, because the lines below dereference the result. Later
    // rows are then not run.
    ASSERT_TRUE(bytes.has_value()) << bytes.error().to_string();
    // Compared as hex text so that a failure prints readable keys. A mismatch is recorded and the
    // loop goes on to the remaining rows.
    EXPECT_EQ(to_hex(*bytes), to_hex(row.expected));
    if (row.value_round_trip) {
      Reader in(*bytes);
      auto back = value_ordered_read(in);
      ASSERT_TRUE(back.has_value()) << back.error().to_string();
      EXPECT_EQ(*back, row.value);
      // Checks separately that the same alternative was read, whatever the equality of values
      // takes into account.
      EXPECT_EQ(back->index(), row.value.index());
      // The reader must stop exactly at the end. In a longer key, a byte left over, such as the
      // final 01 of a list, would be taken for the start of the next field.
      EXPECT_TRUE(in.empty());
      KeyBytes again;  // the exact bits too (-0.0 equals 0.0 as a value)
      // For the -0.0 row this is the check that counts: a reader returning +0.0 would pass the
      // equality above, but would encode again as 8000000000000000 instead of 7FFFFFFFFFFFFFFF.
      ASSERT_TRUE(value_ordered_write(*back, again).has_value());
      EXPECT_EQ(to_hex(again), to_hex(row.expected));
    }
  }
}

}  // namespace engine_key_ordered_vectors_test
}  // namespace tolvane::key::ordered
