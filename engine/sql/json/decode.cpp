// Decoders of the engine's own types: the table of a record id refuses NUL; Datetime and Uuid are
// texts; Duration checks its keys and carries surplus nanoseconds; Object keys refuse NUL; Bytes
// never decode. (The rules for name texts, coordinates and range bounds are in decode.h.)
// The whole syntax tree is decoded from here, so the heavy field tables stay in this one file.
#include "engine/sql/json/decode.h"
#include "engine/sql/json/ast_decode.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "engine/sql/text/datetime_text.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/value/regex_cache.h"

namespace tolvane::sql {

namespace {

namespace dt = decode_text;
using namespace json_detail;

// Holds the json_decode overloads that decode_value prefers to its generic rules, and instantiates
// ast_from_json for the listed record types. from_json starts a DecodeContext and enters
// decode_value, which counts the nesting and calls an overload. That overload either reads the
// JSON itself or passes it to the field-table templates, which return to decode_value for nested
// values. The first error ends the decoding and is handed up unchanged.
constexpr std::uint32_t kNanosPerSec = 1'000'000'000;

// Gives 0 to 15, or -1 for any other character: 'b' is 1 + 10 = 11.
int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The hyphenated form (8-4-4-4-12 hexadecimal digits) or the 32 digits alone, either case.
std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
  // The length alone picks the form: at 36 characters the four hyphens are required, at 32 a
  // hyphen is an invalid character.
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && text.size() != 32)
    return std::unexpected(
        fmt::format("invalid length: expected 32 or 36 characters, found {}", text.size()));
  Uuid out;
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // Offsets of the hyphens after groups of 8, 4, 4 and 4 digits. Here i counts characters and
    // nibble counts digits, so 36 - 4 leaves 32 digits and nibble / 2 never passes 15. Positions
    // in messages count from 1.
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (ch != '-') return std::unexpected(fmt::format("invalid group separator at {}", i + 1));
      continue;
    }
    const int d = hex_digit(ch);
    if (d < 0) return std::unexpected(fmt::format("invalid character at {}", i + 1));
    auto& byte = out.bytes[nibble / 2];
    // The first digit of a pair sets the whole byte, the second fills its low half: "ab" gives
    // 0xA0, then 0xAB.
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? d << 4 : byte | d);
    ++nibble;
  }
  return out;
}

// Both forms of a Duration read their numbers through these two, so ranges and messages agree:
// nanos of 5000000000 does not fit 32 bits and is refused before any carry.
Decoded<std::uint64_t> duration_secs(Json&& j) { return decode_integer<std::uint64_t>(j); }
Decoded<std::uint32_t> duration_nanos(Json&& j) { return decode_integer<std::uint32_t>(j); }

// Brings nanos below one second: 1 s and 2500000000 ns become 3 s and 500000000 ns. The carry is
// at most 4, as nanos has 32 bits.
Decoded<Duration> duration_carry(std::uint64_t secs, std::uint32_t nanos) {
  if (nanos >= kNanosPerSec) {
    const std::uint64_t carry = nanos / kNanosPerSec;
    // Tested before the addition, because an unsigned sum would wrap silently to a tiny duration.
    if (secs > UINT64_MAX - carry) return dt::custom("overflow deserializing Duration");
    secs += carry;
    nanos %= kNanosPerSec;
  }
  return Duration{secs, nanos};
}

}  // namespace

Decoded<Value> json_decode(DecodeTag<Value>, Json&& j, DecodeContext& c) {
  // Calls decode_union directly; decode_value would select this overload again and never end.
  return decode_union<Value>(std::move(j), c);
}

// The table name keeps the plain-text expectation ("a string") but refuses NUL: a record id with
// one could not be keyed.
Decoded<Thing> json_decode(DecodeTag<Thing>, Json&& j, DecodeContext& c) {
  // The NUL check runs on the finished record, so a fault in the id is reported ahead of a NUL in
  // the table name.
  auto thing = decode_record<Thing>(std::move(j), c);
  if (thing && thing->tb.find('\0') != std::string::npos) return dt::custom("contained NUL byte");
  return thing;
}

Decoded<Id> json_decode(DecodeTag<Id>, Json&& j, DecodeContext& c) {
  return decode_union<Id>(std::move(j), c);
}

Decoded<Datetime> json_decode(DecodeTag<Datetime>, Json&& j, DecodeContext&) {
  if (!j.is_string()) return dt::invalid_type(j, "an RFC 3339 formatted date and time string");
  auto parsed = parse_datetime(j.get_ref<const std::string&>());
  if (!parsed) return dt::custom(parsed.error().message());
  return *parsed;
}

// The one record that refuses keys it does not know.
Decoded<Duration> json_decode(DecodeTag<Duration>, Json&& j, DecodeContext&) {
  static constexpr std::array<std::string_view, 2> kKeys{"secs", "nanos"};
  if (j.is_object()) {
    std::optional<std::uint64_t> secs;
    std::optional<std::uint32_t> nanos;
    for (auto& [key, value] : j.get_ref<Json::object_t&>()) {
      if (key == "secs") {
        // The optional doubles as the seen flag, so a repeated key is refused even when both
        // values are equal.
        if (secs) return dt::duplicate_field(key);
        auto r = duration_secs(std::move(value));
        if (!r) return std::unexpected(std::move(r.error()));
        secs = *r;
      } else if (key == "nanos") {
        if (nanos) return dt::duplicate_field(key);
        auto r = duration_nanos(std::move(value));
        if (!r) return std::unexpected(std::move(r.error()));
        nanos = *r;
      } else {
        return dt::unknown_field(key, kKeys);
      }
    }
    // Neither part has a default; an empty object reports secs first.
    if (!secs) return dt::missing_field("secs");
    if (!nanos) return dt::missing_field("nanos");
    return duration_carry(*secs, *nanos);
  }
  if (j.is_array()) {
    auto& items = j.get_ref<Json::array_t&>();
    const std::string expected = dt::length_expectation("struct", "Duration", 2);
    // Length checks alternate with decoding, so the leftmost fault wins: ["x"] reports the bad
    // secs, [1] a length of 1, and [1,2,3] a length of 3 once both numbers have been read.
    if (items.empty()) return dt::invalid_length(0, expected);
    auto secs = duration_secs(std::move(items[0]));
    if (!secs) return std::unexpected(std::move(secs.error()));
    if (items.size() < 2) return dt::invalid_length(1, expected);
    auto nanos = duration_nanos(std::move(items[1]));
    if (!nanos) return std::unexpected(std::move(nanos.error()));
    if (items.size() > 2) return dt::invalid_length(items.size(), "fewer elements in array");
    return duration_carry(*secs, *nanos);
  }
  return dt::invalid_type(j, "struct Duration");
}

Decoded<Uuid> json_decode(DecodeTag<Uuid>, Json&& j, DecodeContext&) {
  if (!j.is_string()) return dt::invalid_type(j, "a UUID string");
  auto parsed = parse_uuid(j.get_ref<const std::string&>());
  if (!parsed) return dt::custom("UUID parsing failed: " + parsed.error());
  return *parsed;
}

// Only text is accepted: the JSON number 1.5 is a type error, while text that does not parse is a
// value error.
Decoded<Decimal> json_decode(DecodeTag<Decimal>, Json&& j, DecodeContext&) {
  if (!j.is_string()) return dt::invalid_type(j, "a decimal number");
  auto parsed = Decimal::from_str(j.get_ref<const std::string&>());
  if (!parsed) return dt::invalid_value(j, "a decimal number");
  return *parsed;
}

// Numbers are tagged with their variant, as in {"Int":3}; a bare 3 is refused.
Decoded<Number> json_decode(DecodeTag<Number>, Json&& j, DecodeContext& c) {
  return decode_union<Number>(std::move(j), c);
}

Decoded<Strand> json_decode(DecodeTag<Strand>, Json&& j, DecodeContext& c) {
  return decode_tuple_struct<Strand>(std::move(j), c);
}

// The NUL refusal is not visible here: it comes from json_text_nul_free<Ident>, which decode_field
// consults for the wrapper's text.
Decoded<Ident> json_decode(DecodeTag<Ident>, Json&& j, DecodeContext& c) {
  return decode_tuple_struct<Ident>(std::move(j), c);
}

Decoded<Table> json_decode(DecodeTag<Table>, Json&& j, DecodeContext& c) {
  return decode_tuple_struct<Table>(std::move(j), c);
}

Decoded<Param> json_decode(DecodeTag<Param>, Json&& j, DecodeContext& c) {
  return decode_tuple_struct<Param>(std::move(j), c);
}

Decoded<Object> json_decode(DecodeTag<Object>, Json&& j, DecodeContext& c) {
  if (!j.is_object()) return dt::invalid_type(j, "a map without any NUL bytes in its keys");
  // The text's keys come in the text's order: sorted once at the end.
  auto& members = j.get_ref<Json::object_t&>();
  Object::Entries::container_type entries;
  entries.reserve(members.size());
  for (auto& [key, value] : members) {
    // Checked before the value is decoded, so a bad key is reported ahead of a fault in its value.
    if (key.find('\0') != std::string::npos) return dt::custom("contained NUL byte");
    // Goes through decode_value, not straight to the Value overload, because that is where nesting
    // is counted.
    auto r = decode_value<Value>(std::move(value), c);
    if (!r) return std::unexpected(std::move(r.error()));
    entries.emplace_back(key, std::move(*r));
  }
  // A key given twice: the later value wins.
  return Object{Object::Entries::from_unsorted(std::move(entries), Object::Entries::Repeated::kLaterWins)};
}

Decoded<Array> json_decode(DecodeTag<Array>, Json&& j, DecodeContext& c) {
  return decode_tuple_struct<Array>(std::move(j), c);
}

// Accepts nothing but must exist: without it decode_value would fall back to the generic rules.
Decoded<Bytes> json_decode(DecodeTag<Bytes>, Json&& j, DecodeContext&) {
  return dt::invalid_type(j, "bytes");
}

Decoded<Regex> json_decode(DecodeTag<Regex>, Json&& j, DecodeContext&) {
  if (!j.is_string()) return dt::invalid_type(j, "a regex str");
  auto compiled = regex_from_pattern(j.get_ref<const std::string&>());
  // The message is the same whatever is wrong with the pattern; the compiler's own error is
  // dropped.
  if (!compiled) return dt::custom("invalid regex");
  return std::move(*compiled);
}

Decoded<Geometry> json_decode(DecodeTag<Geometry>, Json&& j, DecodeContext& c) {
  return decode_union<Geometry>(std::move(j), c);
}

// An idiom is written as its bare list of parts. decode_value has already counted that array, so
// decode_tuple_struct gives the level back before the list is counted again; one array costs one
// level.
Decoded<Idiom> json_decode(DecodeTag<Idiom>, Json&& j, DecodeContext& c) {
  return decode_tuple_struct<Idiom>(std::move(j), c);
}

Decoded<Kind> json_decode(DecodeTag<Kind>, Json&& j, DecodeContext& c) {
  return decode_union<Kind>(std::move(j), c);
}

// As a plain function declared in the header, this lets other files decode a Statement without
// instantiating the whole tree.
Decoded<Statement> json_decode(DecodeTag<Statement>, Json&& j, DecodeContext& c) {
  return decode_union<Statement>(std::move(j), c);
}

// Defined in this source file, so other files can link only against the types instantiated below.
template <class T>
Decoded<T> ast_from_json(Json j) {
  return from_json<T>(std::move(j));
}

// Returns the field's position in declaration order, or the field count when no name matches;
// callers must test for that value before using it as an index.
template <class T>
std::size_t record_field_identify(std::string_view key) {
  constexpr auto names = describe::field_names<T>();
  std::size_t i = 0;
  while (i < names.size() && names[i] != key) ++i;
  return i;
}

// Types listed under R also get record_field_identify; those under X get ast_from_json alone. Both
// macros must be defined before the list is included.
#define R(T)                                           \
  template Decoded<T> ast_from_json<T>(Json);          \
  template std::size_t record_field_identify<T>(std::string_view);
#define X(T) template Decoded<T> ast_from_json<T>(Json);
#include "engine/sql/describe/record_types.def"
#undef X
#undef R

// Each of these starts a fresh DecodeContext, so the depth limit counts from the value passed in.
Decoded<Value> value_from_json(Json j) { return from_json<Value>(std::move(j)); }
Decoded<Thing> thing_from_json(Json j) { return from_json<Thing>(std::move(j)); }
Decoded<Id> id_from_json(Json j) { return from_json<Id>(std::move(j)); }

}  // namespace tolvane::sql
