// Values, record ids and value parts in the order-preserving key encoding.
//
// Layout of a Value: its variant index (0 to 28) as u32 BE, then the payload:
//   None, Null   nothing                  Bool      one byte 0 or 1
//   Number       kind u32 (Int 0, Float 1, Decimal 2), then the sign-flipped i64, the ordered f64
//                or the decimal's text ("-", the integer digits, "." and exactly scale digits) + 0x00
//   Strand, Param, Table, Regex   the text + 0x00
//   Duration     secs u64 BE, nanos u32 BE
//   Datetime     RFC 3339 text in UTC + 0x00 (datetime_key.h)
//   Uuid, Bytes  u64 BE length (16 for a UUID), then the bytes
//   Array        each element as a Value, then 0x01
//   Object       for each entry in ascending key order: key text + 0x00, the value; then 0x01
//   Thing        table text + 0x00, then the Id
//   Range        table text + 0x00, then two bounds: u32 Unbounded 0 | Included 1 Id | Excluded 2 Id
//   the rest     by the general rules: a record is its fields in declared order, a union its u32
//                variant index and its fields, a list its elements and 0x01, an optional 0x00 or
//                0x01 and the value, a box the value it holds
// Layout of an Id: kind u32 (Number 0, String 1, Array 2, Object 3, Generate 4), then the
// sign-flipped i64, the text + 0x00, the values and 0x01, the object payload, or the Gen u32.
//
// Within one kind, byte order follows value order (integers, floats, texts, record ids); across
// variants and number kinds the index decides. A list of enumeration elements that is a prefix of
// another sorts after it (its 0x01 meets the 0x00 that begins the longer one's next element).
//
// Writers refuse, with a KeyEncodeError Message and nothing usable written: a text holding 0x00, a
// list element or object key whose encoding would begin with 0x01 (it would read as the list's
// end), and nesting deeper than a key may hold. Readers fail with a KeyDecodeError and return
// nothing partial; a list must end with its 0x01 (a truncated key is an error, never a shorter
// list). Plain functions over a caller's buffer or cursor; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/iam/types/role.h"
#include "engine/key/ordered/reader.h"
#include "engine/key/ordered/writer.h"
#include "engine/sql/ast/dir.h"
#include "engine/sql/ast/tokenizer.h"
#include "engine/sql/fwd.h"
#include "engine/sql/value/value.h"

namespace tolvane::key::ordered {

// Unions nested deeper than this (values in values, kinds in kinds, ...) are refused both ways.
inline constexpr std::size_t kMaxNesting = 256;

// --- writers ---

EncodeResult<void> value_ordered_write(const sql::Value& value, KeyBytes& out);
EncodeResult<void> id_ordered_write(const sql::Id& id, KeyBytes& out);
EncodeResult<void> thing_ordered_write(const sql::Thing& thing, KeyBytes& out);
EncodeResult<void> number_ordered_write(const sql::Number& number, KeyBytes& out);
EncodeResult<void> mock_ordered_write(const sql::Mock& mock, KeyBytes& out);
EncodeResult<void> kind_ordered_write(const sql::Kind& kind, KeyBytes& out);
EncodeResult<void> object_ordered_write(const sql::Object& object, KeyBytes& out);
EncodeResult<void> idiom_ordered_write(const sql::Idiom& idiom, KeyBytes& out);
EncodeResult<void> statement_ordered_write(const sql::Statement& statement, KeyBytes& out);
// A definition field by field in stored order, without revisions; one permission as its variant
// index (u32 BE) and, for a condition, the value.
EncodeResult<void> define_statement_ordered_write(const sql::DefineStatement& statement, KeyBytes& out);
EncodeResult<void> permission_ordered_write(const sql::Permission& permission, KeyBytes& out);
// A text and its 0x00 (refused when it holds NUL); a RETURN clause as its variant index and content.
EncodeResult<void> text_ordered_write(std::string_view text, KeyBytes& out);
EncodeResult<void> output_ordered_write(const sql::Output& output, KeyBytes& out);

// --- readers ---

DecodeResult<sql::Value> value_ordered_read(Reader& in);
DecodeResult<sql::Id> id_ordered_read(Reader& in);
DecodeResult<sql::Thing> thing_ordered_read(Reader& in);
DecodeResult<sql::Number> number_ordered_read(Reader& in);
DecodeResult<sql::Mock> mock_ordered_read(Reader& in);
DecodeResult<sql::Kind> kind_ordered_read(Reader& in);
DecodeResult<sql::Object> object_ordered_read(Reader& in);
DecodeResult<sql::Idiom> idiom_ordered_read(Reader& in);
DecodeResult<sql::Statement> statement_ordered_read(Reader& in);
DecodeResult<sql::Duration> duration_ordered_read(Reader& in);  // normalises nanos above a second
DecodeResult<sql::Bound> bound_ordered_read(Reader& in);
DecodeResult<sql::Dir> dir_ordered_read(Reader& in);
DecodeResult<sql::Bytes> bytes_ordered_read(Reader& in);
DecodeResult<sql::Uuid> uuid_ordered_read(Reader& in);
DecodeResult<sql::Decimal> decimal_text_ordered_read(Reader& in);
DecodeResult<sql::Regex> regex_ordered_read(Reader& in);
DecodeResult<sql::Fields> fields_ordered_read(Reader& in);
DecodeResult<sql::Graph> graph_part_ordered_read(Reader& in);
DecodeResult<sql::Geometry> geometry_ordered_read(Reader& in);
// A point: 16 bytes, x then y; fewer left consumes the rest and fails with Io.
DecodeResult<sql::geo::Point> point_ordered_read(Reader& in);
// A polygon record; `field_count` is what the caller expects and must be 2.
DecodeResult<sql::geo::Polygon> polygon_ordered_read(Reader& in, std::size_t field_count = 2);
DecodeResult<sql::Tokenizer> tokenizer_ordered_read(Reader& in);
DecodeResult<iam::Role> role_ordered_read(Reader& in);

// Texts: in place (key records), or owned (values, names).
inline DecodeResult<std::string_view> borrowed_text_ordered_read(Reader& in) { return in.read_text(); }
inline DecodeResult<std::string> string_ordered_read(Reader& in) { return in.read_string(); }
inline DecodeResult<std::string> text_ordered_read(Reader& in) { return in.read_string(); }
inline DecodeResult<bool> flag_ordered_read(Reader& in) { return in.read_bool(); }
// The raw node and live-query ids and the versionstamp: no length, no terminator.
DecodeResult<std::array<std::uint8_t, 16>> bytes16_ordered_read(Reader& in);
DecodeResult<std::array<std::uint8_t, 10>> bytes10_ordered_read(Reader& in);

// Optional leaf values: the tag 0x00 or 0x01, then the value.
DecodeResult<std::optional<sql::Value>> opt_value_ordered_read(Reader& in);
DecodeResult<std::optional<sql::Duration>> opt_duration_ordered_read(Reader& in);
DecodeResult<std::optional<sql::Datetime>> opt_datetime_ordered_read(Reader& in);
DecodeResult<std::optional<sql::Uuid>> opt_uuid_ordered_read(Reader& in);
DecodeResult<std::optional<std::uint8_t>> opt_u8_ordered_read(Reader& in);

}  // namespace tolvane::key::ordered
