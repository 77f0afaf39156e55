/*
 * Pins down which JSON the decoders accept, what they make of it and the exact words with which
 * they refuse the rest. Two small records stand for a caller's own types, and the other tests
 * decode the engine's values, ids and statements. The error tables compare whole messages through
 * error_of, which reads "<ok>" on success, so accepted and refused inputs can share a table. The
 * camera builders start from one input that decodes and change a single member, so a failing row
 * points at one cause. The last tests cover the nesting limit and the way from a value to JSON and
 * back.
 */
#include "engine/sql/json/decode.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/json/value_json.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"

namespace tolvane::sql::decode_fixture {

// A caller record of the kinds the app stores.
struct Cam {
  Thing id;
  std::string name;
  // The one field that may be absent: null and a missing key both leave it nullopt.
  std::optional<std::string> updated_at;
  // Three unsigned widths side by side, so that each range check is exercised: 255, 65535 and
  // 4294967295 are the largest values that fit, and the error table uses the number after each.
  std::uint8_t channel = 0;
  std::uint16_t port = 0;
  std::uint32_t size = 0;
  bool is_ptz = false;
  float score = 0;
  std::vector<std::string> logins;
  bool operator==(const Cam&) const = default;
};
// The names stand in the order of the members, and the array form follows the same order: position
// 0 is id, 1 is name, 3 is channel. A field that is moved or added changes the indexes passed to
// cam_array, the length 9 in the messages and which missing field is named first.
TOLVANE_DESCRIBE_RECORD(Cam, (id, name, updated_at, channel, port, size, is_ptz, score, logins))

struct Auth {
  // A single field, needed for the singular wording of the length message.
  std::string token;
};
TOLVANE_DESCRIBE_RECORD(Auth, (token))

}  // namespace tolvane::sql::decode_fixture

namespace tolvane::sql {
namespace engine_sql_json_decode_test {

using decode_fixture::Auth;
using decode_fixture::Cam;

// Spliced as raw text into both camera builders, so the object and array forms hold the same
// record id. The inner key names the kind of id, here a string.
constexpr const char* kCamThing = R"({"tb":"camera","id":{"String":"abc"}})";

// Throws on malformed text, so a typing error in a fixture stops the test instead of passing for a
// decoder refusal.
Json parse(std::string_view text) { return Json::parse(text); }

// A valid camera object with one member replaced (or removed when `value` is empty).
Json cam_object(std::string_view key = "", std::string_view value = "") {
  // The base object decodes without error. Both arguments are optional, and with no key it is
  // returned unchanged.
  Json j = parse(std::string(R"({"id":)") + kCamThing +
                 R"(,"name":"door","updated_at":null,"channel":1,"port":554,"size":7,"is_ptz":true,)"
                 R"("score":0.5,"logins":["admin"]})");
  if (!key.empty()) {
    if (value.empty()) {
      // An empty value means removal, so an empty JSON string has to be passed with its quotes.
      j.erase(std::string(key));
    } else {
      // The value is JSON text, not a plain string: 5 becomes a number, and a string needs its own
      // quotes. A key that is already there is overwritten and never doubled; the duplicate tests
      // append to the object directly for that reason.
      j[std::string(key)] = parse(value);
    }
  }
  return j;
}

// The same camera as an array, element `at` replaced.
Json cam_array(std::size_t at = 99, std::string_view value = "") {
  Json j = parse(std::string("[") + kCamThing + R"(,"door",null,1,554,7,true,0.5,["admin"]])");
  // The default index 99 lies past the nine elements, so the array stays as it is and the empty
  // text is never parsed. Without the bound, assigning past the end would lengthen the array with
  // nulls instead of replacing an element.
  if (at < j.size()) j[at] = parse(value);
  return j;
}

// Reading error() of a result that holds a value is undefined, so success gets a text of its own.
// The engine table also uses that text as the expected outcome of inputs that must be accepted.
template <class T>
std::string error_of(const Decoded<T>& r) {
  return r ? "<ok>" : r.error().message;
}

TEST(Decode, CallerRecordMapAndArrayForms) {
  auto from_map = from_json<Cam>(cam_object());
  // An assertion and not an expectation, because the lines below dereference the result.
  ASSERT_TRUE(from_map.has_value()) << from_map.error().message;
  EXPECT_EQ(from_map->id, (Thing{"camera", Id(std::string("abc"))}));
  EXPECT_EQ(from_map->name, "door");
  EXPECT_EQ(from_map->updated_at, std::nullopt);
  EXPECT_EQ(from_map->channel, 1);
  EXPECT_EQ(from_map->port, 554);
  EXPECT_TRUE(from_map->is_ptz);
  // 0.5 is exact in binary, so narrowing it from the JSON double to a float changes nothing and
  // plain equality holds.
  EXPECT_EQ(from_map->score, 0.5f);
  EXPECT_EQ(from_map->logins, std::vector<std::string>{"admin"});

  auto from_array = from_json<Cam>(cam_array());
  ASSERT_TRUE(from_array.has_value()) << from_array.error().message;
  // Whole records are compared, so a position read into the wrong field would show.
  EXPECT_EQ(*from_array, *from_map);

  // null and a missing key make an optional field absent alike; unknown keys are skipped unread.
  auto missing = from_json<Cam>(cam_object("updated_at"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, *from_map);
  Json extra = cam_object();
  // Differs from the declared name in case alone, so it counts as unknown. Its content would be
  // refused if it were decoded as a value, since Bytes does not take a sequence; success shows
  // that it was passed over.
  extra["Name"] = parse(R"({"Bytes":[1]})");
  // A key that looks like a position is unknown too: fields of an object are matched by name and
  // not by index.
  extra["0"] = nullptr;
  // Compares the two expected objects, so it also fails if the decode ends in an error.
  EXPECT_EQ(from_json<Cam>(std::move(extra)), from_map);

  auto with_text = from_json<Cam>(cam_object("updated_at", R"("2024")"));
  ASSERT_TRUE(with_text.has_value());
  // The field is plain text, so "2024" arrives unchanged and is not read as a date.
  EXPECT_EQ(with_text->updated_at, "2024");
}

// Holds the input as a JSON value and not as text, because some rows are built in memory from the
// camera helpers. The name is printed when a row fails.
struct ErrorCase {
  std::string name;
  Json input;
  std::string message;
};

// Also pins which error wins when an input has several. A member of the wrong kind is reported
// before a missing one: {"name":5} complains about the integer although id is absent. Among
// missing fields the first in declaration order is named, so {} reports id.
TEST(Decode, CallerRecordErrorTexts) {
  // "invalid type" means the wrong kind of JSON, "invalid value" the right kind with content that
  // does not fit. For a u32, 4294967296 and -1 are invalid values, while 5.0 is an invalid type,
  // because a float is not taken for an integer even when it is whole. An id number of
  // 9223372036854775808 is an invalid value, being one above the i64 maximum, and 4.5 is an
  // invalid type. An id is written as an object with exactly one key, the kind, so both an empty
  // object and one with two keys are refused.
  const std::vector<ErrorCase> cases = {
      // the record itself
      {"null", parse("null"), "invalid type: null, expected struct Cam"},
      {"string", parse(R"("abc")"), R"(invalid type: string "abc", expected struct Cam)"},
      {"escaped string", parse(R"("a\"b\n")"), R"(invalid type: string "a\"b\n", expected struct Cam)"},
      {"integer", parse("5"), "invalid type: integer `5`, expected struct Cam"},
      {"negative", parse("-5"), "invalid type: integer `-5`, expected struct Cam"},
      {"float", parse("5.0"), "invalid type: floating point `5.0`, expected struct Cam"},
      {"large float", parse("1e23"), "invalid type: floating point `100000000000000000000000.0`, expected struct Cam"},
      {"boolean", parse("true"), "invalid type: boolean `true`, expected struct Cam"},
      // map form
      {"empty object", parse("{}"), "missing field `id`"},
      {"keys in other case", parse(R"({"ID":1,"Name":"x"})"), "missing field `id`"},
      {"missing later field", cam_object("channel"), "missing field `channel`"},
      {"first missing in declaration order", cam_object("logins"), "missing field `logins`"},
      {"u8 range", cam_object("channel", "256"), "invalid value: integer `256`, expected u8"},
      {"u16 range", cam_object("port", "65536"), "invalid value: integer `65536`, expected u16"},
      {"u32 range", cam_object("size", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {"u32 negative", cam_object("size", "-1"), "invalid value: integer `-1`, expected u32"},
      {"u32 whole float", cam_object("size", "5.0"), "invalid type: floating point `5.0`, expected u32"},
      {"boolean number", cam_object("is_ptz", "0"), "invalid type: integer `0`, expected a boolean"},
      {"boolean null", cam_object("is_ptz", "null"), "invalid type: null, expected a boolean"},
      {"boolean string", cam_object("is_ptz", R"("true")"), R"(invalid type: string "true", expected a boolean)"},
      {"text null", cam_object("name", "null"), "invalid type: null, expected a string"},
      {"text number", cam_object("name", "5"), "invalid type: integer `5`, expected a string"},
      {"f32 text", cam_object("score", R"("x")"), R"(invalid type: string "x", expected f32)"},
      {"list object", cam_object("logins", "{}"), "invalid type: map, expected a sequence"},
      {"list null", cam_object("logins", "null"), "invalid type: null, expected a sequence"},
      {"list element", cam_object("logins", R"(["a","b",3])"), "invalid type: integer `3`, expected a string"},
      {"wrong kind before missing field", parse(R"({"name":5})"), "invalid type: integer `5`, expected a string"},
      // the record id inside
      {"id as text", cam_object("id", R"("camera:abc")"), R"(invalid type: string "camera:abc", expected struct Thing)"},
      {"id without tb", cam_object("id", R"({"id":{"String":"a"}})"), "missing field `tb`"},
      {"tb a number", cam_object("id", R"({"tb":5,"id":{"String":"a"}})"), "invalid type: integer `5`, expected a string"},
      {"tb with NUL", cam_object("id", R"({"tb":"a\u0000b","id":{"String":"a"}})"), "contained NUL byte"},
      {"id short array", cam_object("id", R"(["camera"])"), "invalid length 1, expected struct Thing with 2 elements"},
      {"id number fraction", cam_object("id", R"({"tb":"t","id":{"Number":4.5}})"),
       "invalid type: floating point `4.5`, expected i64"},
      {"id number too large", cam_object("id", R"({"tb":"t","id":{"Number":9223372036854775808}})"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"id bare kind", cam_object("id", R"({"tb":"t","id":"Number"})"),
       "invalid type: unit variant, expected newtype variant"},
      {"id two keys", cam_object("id", R"({"tb":"t","id":{"String":"a","Number":1}})"),
       "invalid value: map, expected map with a single key"},
      {"id empty object", cam_object("id", R"({"tb":"t","id":{}})"), "invalid value: map, expected map with a single key"},
      {"id number", cam_object("id", R"({"tb":"t","id":3})"), "invalid type: integer `3`, expected string or map"},
      {"id unknown kind", cam_object("id", R"({"tb":"t","id":{"Text":"a"}})"),
       "unknown variant `Text`, expected one of `Number`, `String`, `Array`, `Object`, `Generate`"},
      {"id string a number", cam_object("id", R"({"tb":"t","id":{"String":5}})"),
       "invalid type: integer `5`, expected a string"},
      // array form
      {"empty array", parse("[]"), "invalid length 0, expected struct Cam with 9 elements"},
      {"one short", [] {
         // Dropping the last of nine elements leaves eight good ones, so the length is the only
         // thing left to refuse.
         Json j = cam_array();
         j.erase(j.size() - 1);
         return j;
       }(),
       "invalid length 8, expected struct Cam with 9 elements"},
      {"one long", [] {
         // The nine fields are all present and correct, so the refusal comes from the surplus
         // element alone. The message gives the full length, 10, and its wording differs from that
         // of a short array.
         Json j = cam_array();
         j.push_back(1);
         return j;
       }(),
       "invalid length 10, expected fewer elements in array"},
      {"array element error", cam_array(3, "256"), "invalid value: integer `256`, expected u8"},
      {"array null for required text", cam_array(1, "null"), "invalid type: null, expected a string"},
      {"array element error before shortness", [] {
         // Two faults at once: element 1 has the wrong kind and the last element is gone. The
         // expected text is that of the element, so elements are decoded in turn and shortness
         // shows only when the missing position is reached.
         Json j = cam_array(1, "5");
         j.erase(j.size() - 1);
         return j;
       }(),
       "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(from_json<Cam>(c.input)), c.message) << c.name;
  }
  // null in the array form makes the optional position absent; it must still be there.
  EXPECT_TRUE(from_json<Cam>(cam_array(2, "null")).has_value());
  // One expected element takes the singular, which the nine-field record cannot show.
  EXPECT_EQ(error_of(from_json<Auth>(parse("[]"))), "invalid length 0, expected struct Auth with 1 element");
}

TEST(Decode, DuplicateKeys) {
  // Parsed text cannot hold a key twice; an object built in memory can.
  Json j = cam_object();
  // The object keeps its members as a sequence, and push_back adds one without looking for an
  // equal key. Assigning through operator[] would replace the first name instead.
  j.get_ref<Json::object_t&>().push_back({"name", "again"});
  EXPECT_EQ(error_of(from_json<Cam>(std::move(j))), "duplicate field `name`");
  Json opt = cam_object();
  // The first updated_at is null and leaves the field empty. The decoder must therefore remember
  // that it has met the key; testing whether the optional holds a value would miss this duplicate.
  opt.get_ref<Json::object_t&>().push_back({"updated_at", "x"});
  EXPECT_EQ(error_of(from_json<Cam>(std::move(opt))), "duplicate field `updated_at`");
}

TEST(Decode, ThingForms) {
  // The first three checks decode to this same id: the keys may come in either order, while the
  // array form has the table name first.
  const Thing expected{"camera", Id(std::string("abc"))};
  EXPECT_EQ(thing_from_json(parse(R"({"tb":"camera","id":{"String":"abc"}})")), expected);
  EXPECT_EQ(thing_from_json(parse(R"({"id":{"String":"abc"},"tb":"camera"})")), expected);
  EXPECT_EQ(thing_from_json(parse(R"(["camera",{"String":"abc"}])")), expected);
  EXPECT_EQ(thing_from_json(parse(R"({"tb":"t","id":{"Number":42}})")), (Thing{"t", Id(std::int64_t{42})}));
  // The smallest i64 is written as a negative integer and must arrive whole, without passing
  // through a float.
  EXPECT_EQ(thing_from_json(parse(R"({"tb":"t","id":{"Number":-9223372036854775808}})")),
            (Thing{"t", Id(std::numeric_limits<std::int64_t>::min())}));
  // A kind without content may be a bare name, as here, or a single key holding null, as in the
  // next check.
  EXPECT_EQ(thing_from_json(parse(R"({"tb":"t","id":{"Generate":"Ulid"}})")), (Thing{"t", Id(Gen::Ulid)}));
  EXPECT_EQ(thing_from_json(parse(R"({"tb":"t","id":{"Generate":{"Rand":null}}})")), (Thing{"t", Id(Gen::Rand)}));
  // The id text is plain: a NUL in it is kept.
  auto nul_id = thing_from_json(parse(R"({"tb":"t","id":{"String":"a\u0000"}})"));
  ASSERT_TRUE(nul_id.has_value());
  // The length 2 is given because a string built from the literal alone would end at the NUL. The
  // table name differs from the id text here: a NUL in it is refused with "contained NUL byte".
  EXPECT_EQ(std::get<std::string>(nul_id->id), std::string("a\0", 2));
  // An id array holds ordinary tagged values, so its elements are decoded by the same rules as any
  // other value.
  EXPECT_EQ(id_from_json(parse(R"({"Array":[{"Bool":true}]})")), Id(Array{{Value(true)}}));
}

// The table covers the shapes a variant can take. One without content is a bare name or a key
// holding null, so {"None":5} fails with "expected unit". One that wraps a single value needs the
// object form, so the bare name "Bool" is refused. A tuple variant takes an array and a struct
// variant an object, so the positional form that records allow is refused for Unary and Single.
// Names must match exactly: "none" and "Both " with its trailing space are unknown.
TEST(Decode, EngineErrorTexts) {
  using Decoder = std::function<std::string(Json)>;
  // Both decoders are wrapped to go from JSON to message text, which hides their different result
  // types and lets one table serve values and statements.
  const Decoder value = [](Json j) { return error_of(value_from_json(std::move(j))); };
  const Decoder statement = [](Json j) { return error_of(from_json<Statement>(std::move(j))); };
  struct Engine {
    Decoder decode;
    std::string input;
    std::string message;
  };
  // The unknown variant message lists every name in the decoder's own order, so adding, renaming
  // or moving a variant changes this text.
  const std::string all_values =
      "one of `None`, `Null`, `Bool`, `Number`, `Strand`, `Duration`, `Datetime`, `Uuid`, `Array`, "
      "`Object`, `Geometry`, `Bytes`, `Thing`, `Param`, `Idiom`, `Table`, `Mock`, `Regex`, `Cast`, "
      "`Block`, `Range`, `Edges`, `Future`, `Constant`, `Function`, `Subquery`, `Expression`, `Query`, "
      "`Model`";
  // Some rows rest on less obvious rules. Seconds of 18446744073709551615 with 1000000000
  // nanoseconds overflow, because the nanoseconds carry one more second into a full u64. Duration
  // refuses an unknown key, whereas the sleep statement skips one. An empty array is reported as
  // null for a tuple variant but as length 0 for a record. In the object form of Graph, cond may
  // be null or left out; the array form needs all ten positions, so nine are too short even when
  // the last ones are null.
  const std::vector<Engine> cases = {
      {value, R"("Bool")", "invalid type: unit variant, expected newtype variant"},
      {value, R"({"Bool":true,"Null":null})", "invalid value: map, expected map with a single key"},
      {value, "{}", "invalid value: map, expected map with a single key"},
      {value, "[1]", "invalid type: sequence, expected string or map"},
      {value, "3", "invalid type: integer `3`, expected string or map"},
      {value, R"("none")", "unknown variant `none`, expected " + all_values},
      {value, R"({"None":5})", "invalid type: integer `5`, expected unit"},
      {value, R"({"Null":0})", "invalid type: integer `0`, expected unit"},
      {value, R"({"Bool":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {value, R"({"Strand":"a\u0000b"})", "contained NUL byte"},
      {value, R"({"Table":"a\u0000"})", "contained NUL byte"},
      {value, R"({"Table":5})", "invalid type: integer `5`, expected a string without any NUL bytes"},
      {value, R"({"Param":"x\u0000"})", "contained NUL byte"},
      {value, R"({"Bytes":[1,2]})", "invalid type: sequence, expected bytes"},
      {value, R"({"Bytes":"ab"})", R"(invalid type: string "ab", expected bytes)"},
      {value, R"({"Datetime":5})", "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      {value, R"({"Uuid":5})", "invalid type: integer `5`, expected a UUID string"},
      {value, R"({"Uuid":"0001"})", "UUID parsing failed: invalid length: expected 32 or 36 characters, found 4"},
      {value, R"({"Regex":"("})", "invalid regex"},
      {value, R"({"Regex":1})", "invalid type: integer `1`, expected a regex str"},
      {value, R"({"Object":[]})", "invalid type: sequence, expected a map without any NUL bytes in its keys"},
      {value, R"({"Object":{"a\u0000":"None"}})", "contained NUL byte"},
      {value, R"({"Object":{"a":"None","b":5}})", "invalid type: integer `5`, expected string or map"},
      {value, R"({"Number":{"Float":null}})", "invalid type: null, expected f64"},
      {value, R"({"Number":{"Int":1.5}})", "invalid type: floating point `1.5`, expected i64"},
      {value, R"({"Number":{"Decimal":"x"}})", R"(invalid value: string "x", expected a decimal number)"},
      {value, R"({"Number":"Int"})", "invalid type: unit variant, expected newtype variant"},
      {value, R"({"Duration":{"secs":18446744073709551615,"nanos":1000000000}})", "overflow deserializing Duration"},
      {value, R"({"Duration":{"secs":1,"nanos":2,"x":3}})", "unknown field `x`, expected `secs` or `nanos`"},
      {value, R"({"Duration":{"secs":1,"nanos":-1}})", "invalid value: integer `-1`, expected u32"},
      {value, R"({"Duration":{"nanos":1}})", "missing field `secs`"},
      {value, R"({"Duration":[1]})", "invalid length 1, expected struct Duration with 2 elements"},
      {value, R"({"Duration":"1s"})", R"(invalid type: string "1s", expected struct Duration)"},
      {value, R"({"Geometry":{"Point":{"x":"1","y":2}}})", R"(invalid type: string "1", expected f64)"},
      {value, R"({"Geometry":{"Point":[1]}})", "invalid length 1, expected struct Coord with 2 elements"},
      {value, R"({"Geometry":{"Point":true}})", "invalid type: boolean `true`, expected struct Coord"},
      {value, R"({"Geometry":{"Polygon":5}})", "invalid type: integer `5`, expected struct Polygon"},
      {value, R"({"Mock":{"Count":[]}})", "invalid type: null, expected tuple variant Mock::Count"},
      {value, R"({"Mock":{"Count":["t"]}})", "invalid length 1, expected tuple variant Mock::Count with 2 elements"},
      {value, R"({"Mock":{"Count":["t",1,2]}})", "invalid length 3, expected fewer elements in array"},
      {value, R"({"Mock":{"Count":2}})", "invalid type: integer `2`, expected tuple variant"},
      {value, R"({"Mock":"Count"})", "invalid type: unit variant, expected tuple variant"},
      {value, R"({"Mock":{"Range":["t",1]}})", "invalid length 2, expected tuple variant Mock::Range with 3 elements"},
      {value, R"({"Expression":{"Unary":["Neg",{"Bool":true}]}})", "invalid type: sequence, expected struct variant"},
      {value, R"({"Expression":"Unary"})", "invalid type: unit variant, expected struct variant"},
      {value, R"({"Expression":{"Unary":{"o":"Neg"}}})", "missing field `v`"},
      {value, R"({"Expression":{"Binary":{"l":"None","o":{"Knn":[3]},"r":"None"}}})",
       "invalid length 1, expected tuple variant Operator::Knn with 2 elements"},
      {value, R"({"Expression":{"Binary":{"l":"None","o":{"Matches":256},"r":"None"}}})",
       "invalid value: integer `256`, expected u8"},
      {value, R"({"Expression":{"Binary":{"l":"None","o":"Matches","r":"None"}}})",
       "invalid type: unit variant, expected newtype variant"},
      {value, R"({"Cast":{"kind":"Int"}})", "invalid type: map, expected tuple struct Cast"},
      {value, R"({"Cast":["Int"]})", "invalid length 1, expected tuple struct Cast with 2 elements"},
      {value, R"({"Cast":[{"Array":["String",-1]},"None"]})", "invalid value: integer `-1`, expected u64"},
      {value, R"({"Range":{"tb":"t","beg":"Included","end":"Unbounded"}})",
       "invalid type: unit variant, expected newtype variant"},
      {value, R"({"Range":{"tb":"t","beg":"Open","end":"Unbounded"}})",
       "unknown variant `Open`, expected one of `Unbounded`, `Included`, `Excluded`"},
      {value, R"({"Range":{"tb":"t\u0000","beg":"Unbounded","end":"Unbounded"}})", "contained NUL byte"},
      {value, R"({"Edges":{"dir":"Both ","from":["a",{"Number":1}],"what":[]}})",
       "unknown variant `Both `, expected one of `In`, `Out`, `Both`"},
      {value, R"({"Edges":{"dir":"In","what":[]}})", "missing field `from`"},
      {value, R"({"Function":{"Normal":["f"]}})", "invalid length 1, expected tuple variant Function::Normal with 2 elements"},
      {value, R"({"Idiom":[{"Method":["m\u0000",[]]}]})", "contained NUL byte"},
      {value, R"({"Idiom":{"Field":"a"}})", "invalid type: map, expected a sequence"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[["All"],false],"what":["t"]}}]})", "<ok>"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[["All"],false],"what":["t"],"cond":null}}]})", "<ok>"},
      {value, R"({"Idiom":[{"Graph":["Out",[["All"],false],["t"],null,null,null,null,null,null]}]})",
       "invalid length 9, expected struct Graph with 10 elements"},
      {value, R"({"Idiom":[{"Graph":["Out",[["All"],false],["t"],null,null,null,null,null,null,null]}]})", "<ok>"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","what":["t"]}}]})", "missing field `expr`"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":{},"what":["t"]}}]})",
       "invalid type: map, expected tuple struct Fields"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[[]],"what":["t"]}}]})",
       "invalid length 1, expected tuple struct Fields with 2 elements"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[[],false,1],"what":["t"]}}]})",
       "invalid length 3, expected fewer elements in array"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[["Every"],false],"what":["t"]}}]})",
       "unknown variant `Every`, expected `All` or `Single`"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[[{"Single":{"expr":"None","alias":null}}],true],"what":["t"]}}]})",
       "<ok>"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[[{"Single":["None",null]}],true],"what":["t"]}}]})",
       "invalid type: sequence, expected struct variant"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[[],false],"what":["t"],"order":[[[],true,false,false]]}}]})",
       "invalid length 4, expected struct Order with 5 elements"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[[],false],"what":["t"],"order":[{"order":[],"random":1}]}}]})",
       "invalid type: integer `1`, expected a boolean"},
      {value, R"({"Idiom":[{"Graph":{"dir":"Out","expr":[[],false],"what":["t\u0000"]}}]})", "contained NUL byte"},
      {value, R"({"Cast":[{"Int":null},"None"]})", "<ok>"},
      {value, R"({"Cast":[{"Int":0},"None"]})", "invalid type: integer `0`, expected unit"},
      {value, R"({"Cast":[{"Array":["String",null]},"None"]})", "<ok>"},
      {statement, R"({"Define":{"Table":{"name":"t","drop":false,"full":false,"permissions":null}}})",
       "invalid type: null, expected struct Permissions"},
      {statement, R"({"Define":{"Namespace":{"name":"n","comment":"a\u0000"}}})", "contained NUL byte"},
      {statement, R"({"Define":{"Namespace":{"name":"n","comment":null}}})", "<ok>"},
      {statement, R"({"Define":{"Namespace":{"name":"n","id":4294967296}}})",
       "invalid value: integer `4294967296`, expected u32"},
      {statement, R"({"Define":{"Function":{"name":"f","args":[["a","Int"]],"block":[],"permissions":"Full"}}})", "<ok>"},
      {statement, R"({"Define":{"Function":{"name":"f","args":[["a"]],"block":[],"permissions":"Full"}}})",
       "invalid length 1, expected a tuple of size 2"},
      {statement, R"({"Define":{"Function":{"name":"f","args":[{"a":"Int"}],"block":[],"permissions":"Full"}}})",
       "invalid type: map, expected a tuple of size 2"},
      {statement, R"({"Define":{"Function":{"name":"f","args":[["a","Int",1]],"block":[],"permissions":"Full"}}})",
       "invalid length 3, expected fewer elements in array"},
      {statement, R"({"Define":{"Function":{"name":"f","args":[],"block":[],"permissions":{"Specific":"None"}}}})", "<ok>"},
      {statement, R"({"Define":{"Function":{"name":"f","args":[],"block":[]}}})", "missing field `permissions`"},
      {statement, R"({"Ifelse":{"exprs":[["None"]]}})", "invalid length 1, expected a tuple of size 2"},
      {statement, R"({"Show":null})", "invalid type: null, expected struct ShowStatement"},
      {statement, R"({"Show":[null]})", "invalid length 1, expected struct ShowStatement with 3 elements"},
      {statement, R"("Begin")", "invalid type: unit variant, expected newtype variant"},
      {statement, R"({"Begin":{}})", "invalid type: map, expected unit struct BeginStatement"},
      {statement, R"({"Analyze":"Index"})", "unknown variant `Index`, expected `Idx`"},
      {statement, R"({"Define":{"Analyzer":{"name":"a","tokenizers":null,"filters":[{"Ngram":[70000,3]}],"comment":null}}})",
       "invalid value: integer `70000`, expected u16"},
      {statement, R"({"Define":{"Analyzer":{"name":"a","tokenizers":null,"filters":[{"Ngram":[]}],"comment":null}}})",
       "invalid type: null, expected tuple variant Filter::Ngram"},
      {statement, R"({"Sleep":{"duration":{"secs":1,"nanos":0},"extra":1}})", "<ok>"},
      {statement, R"({"Option":{"name":"x","what":1}})", "invalid type: integer `1`, expected a boolean"},
  };
  // Each row is parsed here, and the input is printed on failure because these rows have no name.
  for (const auto& c : cases) EXPECT_EQ(c.decode(parse(c.input)), c.message) << c.input;
}

TEST(Decode, EngineValues) {
  // A default-constructed Value is None, which is distinct from Null on the next line.
  EXPECT_EQ(value_from_json(parse(R"("None")")), Value());
  EXPECT_EQ(value_from_json(parse(R"("Null")")), Value(Value::Null{}));
  EXPECT_EQ(value_from_json(parse(R"({"Null":null})")), Value(Value::Null{}));
  EXPECT_EQ(value_from_json(parse(R"({"None":null})")), Value());
  EXPECT_EQ(value_from_json(parse(R"({"Bool":true})")), Value(true));
  // Nanoseconds above a full second are carried over: 1 s and 1000000001 ns become 2 s and 1 ns.
  // The array form below takes seconds first.
  EXPECT_EQ(value_from_json(parse(R"({"Duration":{"secs":1,"nanos":1000000001}})")), Value(Duration{2, 1}));
  EXPECT_EQ(value_from_json(parse(R"({"Duration":[3,4]})")), Value(Duration{3, 4}));
  // Coordinates are floats, and the integer 1 is accepted for one; only the opposite direction, a
  // float for an integer, is refused.
  EXPECT_EQ(value_from_json(parse(R"({"Geometry":{"Point":{"x":1,"y":2.5}}})")),
            Value(Geometry(geo::Point{1.0, 2.5})));
  // The first number is in seconds since 1970 UTC and the second is the fraction in nanoseconds:
  // .120 becomes 120000000.
  EXPECT_EQ(value_from_json(parse(R"({"Datetime":"2024-01-02T03:04:05.120Z"})")),
            Value(Datetime{1704164645, 120'000'000}));
  // Hyphens and letter case do not matter, so both spellings give the same bytes.
  EXPECT_EQ(value_from_json(parse(R"({"Uuid":"00010203-0405-0607-0809-0A0B0C0D0E0F"})")),
            value_from_json(parse(R"({"Uuid":"000102030405060708090a0b0c0d0e0f"})")));
  // Object members come out in key order; a later duplicate replaces the earlier one.
  auto object = value_from_json(parse(R"({"Object":{"b":{"Bool":true},"a":"Null"}})"));
  ASSERT_TRUE(object.has_value());
  // A reference into the decoded object, which has to stay alive for the checks below.
  const auto& entries = std::get<Object>(object->variant()).entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.begin()->first, "a");
  Json dup = parse(R"({"Object":{"a":"Null"}})");
  // Appended directly so that the key is really there twice. An Object value lets the later member
  // win, while a caller record refuses the same situation as a duplicate field.
  dup["Object"].get_ref<Json::object_t&>().push_back({"a", parse(R"({"Bool":false})")});
  auto replaced = value_from_json(std::move(dup));
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(std::get<Object>(replaced->variant()).entries.at("a"), Value(false));
  // f32 from integers and floats; beyond the float's range refused, never stored as an infinity.
  auto cam = from_json<Cam>(cam_object("score", "2"));
  ASSERT_TRUE(cam.has_value());
  EXPECT_EQ(cam->score, 2.0f);
  // 1e300 is an ordinary double but far above the float maximum of about 3.4e38, so narrowing has
  // to be checked before the value is stored.
  auto huge = from_json<Cam>(cam_object("score", "1e300"));
  ASSERT_FALSE(huge.has_value());
  // The message writes the number out in full, some 300 digits, so only its beginning and end are
  // compared.
  EXPECT_TRUE(huge.error().message.starts_with("invalid value: floating point `1000") && huge.error().message.ends_with(".0`, expected f32")) << huge.error().message;
}

TEST(Decode, OptionalValueNullIsAbsentNotNull) {
  // The session is JSON null and auth is left out, the two ways in which an optional value can be
  // absent.
  auto live = from_json<Statement>(parse(
      R"({"Live":{"id":"00000000-0000-0000-0000-000000000001","node":"00000000-0000-0000-0000-000000000002",)"
      R"("expr":[["All"],false],"what":{"Table":"t"},"session":null}})"));
  ASSERT_TRUE(live.has_value()) << live.error().message;
  // The cast views the statement as its variant type, which is what std::get works on.
  const auto& statement = std::get<LiveStatement>(static_cast<const StatementVariant&>(*live));
  EXPECT_EQ(statement.session, std::nullopt);
  EXPECT_EQ(statement.auth, std::nullopt);
  // The id ends in 01 and the node in 02, so this shows that the last text digits land in the last
  // byte and that the two ids are not swapped.
  EXPECT_EQ(statement.id.bytes[15], 1);
  // The same statement with the tagged name "Null" in place of JSON null. The session is now
  // present and holds the value Null, a difference that would be lost if null were decoded as a
  // value here.
  auto with_null = from_json<Statement>(parse(
      R"({"Live":{"id":"00000000-0000-0000-0000-000000000001","node":"00000000-0000-0000-0000-000000000002",)"
      R"("expr":[["All"],false],"what":{"Table":"t"},"session":"Null"}})"));
  ASSERT_TRUE(with_null.has_value());
  EXPECT_EQ(std::get<LiveStatement>(static_cast<const StatementVariant&>(*with_null)).session, Value(Value::Null{}));
}

TEST(Decode, NestingIsBounded) {
  // Each level wraps the text in one more array value: two levels give
  // {"Array":[{"Array":["None"]}]}. Every level thus adds two JSON containers, an object and an
  // array.
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"Array":[)";
    text += R"("None")";
    for (int i = 0; i < levels; ++i) text += "]}";
    return parse(text);
  };
  // The limit lies between 60 and 70 levels; the test leaves the exact number open.
  EXPECT_TRUE(value_from_json(nested(60)).has_value());
  EXPECT_EQ(error_of(value_from_json(nested(70))), "recursion limit exceeded");
  // Far beyond the limit the answer must still be the message and not an exhausted stack, so the
  // decoder has to stop on the way down. The JSON parser keeps its own list of open containers
  // instead of recursing, so the deep text does reach the decoder.
  EXPECT_EQ(error_of(value_from_json(nested(5000))), "recursion limit exceeded");
}

TEST(Decode, RoundTripsThroughText) {
  // Filled with z before a, against key order, so the comparison of the two texts also depends on
  // a stable member order.
  Object object;
  object.entries.emplace("z", Value(Strand{"last"}));
  object.entries.emplace("a", Value(Array{{Value(), Value(Value::Null{})}}));
  // Besides covering many variants, the list holds values that are easy to damage on the way. The
  // largest i64 would be rounded as a double, and 0.1 has no exact binary form, so its text must
  // read back to the same double. The strand needs escapes for its quotes and line break. The
  // datetime with negative seconds lies before the year 1, and its single nanosecond needs all
  // nine fraction digits. An Object{} id checks that an empty object survives as an id.
  const std::vector<Value> values = {
      Value(),
      Value(Value::Null{}),
      Value(true),
      Value(Number(std::int64_t{-7})),
      Value(Number(std::numeric_limits<std::int64_t>::max())),
      Value(Number(0.1)),
      Value(Number(*Decimal::from_str("-1.50"))),
      Value(Strand{"text \"quoted\"\n"}),
      Value(Duration{3600, 5}),
      Value(Datetime{1704164645, 120'001'000}),
      Value(Datetime{-62198755200, 1}),
      Value(object),
      Value(Geometry(geo::Collection{{Geometry(geo::Point{1, 2}),
                                     Geometry(geo::Polygon{geo::Line{{{0, 0}, {1, 1}}}, {}})}})),
      Value(Thing{"room", Id(std::string("r1"))}),
      Value(Thing{"room", Id(Object{})}),
      Value(Param{Ident{"p"}}),
      Value(Idiom(std::vector<Part>{Part(Part::Field{Ident{"a"}}), Part(Part::Flatten{}),
                                    Part(Part::Method{"len", {}})})),
      Value(Table{"t"}),
      Value(Mock(Mock::Range{"t", 1, 9})),
      Value(*Regex::compile("^a+$")),
      Value(Cast{Kind(Kind::Either{{Kind(Kind::Int{}), Kind(Kind::Null{})}}), Value(Strand{"1"})}),
      Value(Block(std::vector<Entry>{Entry(std::in_place_index<0>, Value(true)), Entry(BreakStatement{})})),
      Value(Range{"t", Bound(Bound::Included{Id(std::int64_t{1})}), Bound(Bound::Unbounded{})}),
      Value(Edges{Dir::Both, Thing{"a", Id(std::int64_t{1})}, Tables{{Table{"b"}, Table{"c"}}}}),
      Value(Future{Block(std::vector<Entry>{Entry(std::in_place_index<0>, Value(true))})}),
      Value(Constant::MathTau),
      Value(Function(Function::Custom{"f", {Value(true)}})),
      Value(Subquery(std::in_place_index<0>, Value(Strand{"s"}))),
      Value(Expression(Expression::Unary{Operator(Operator::Not{}), Value(true)})),
      Value(Query{Statements(std::vector<Statement>{Statement(SleepStatement{Duration{1, 0}}),
                                                    Statement(CommitStatement{})})}),
      Value(Model{"m", "1", {Value(Number(std::int64_t{1}))}}),
  };
  for (const auto& v : values) {
    // The tagged form is used because it names the kind of each value; without tags a decoder
    // could not tell a strand from a table.
    auto j = value_to_json(v);
    ASSERT_TRUE(j.has_value());
    // Goes through real text instead of handing the JSON value over, so number formatting and
    // string escaping are part of the check.
    const std::string text = j->dump();
    auto back = value_from_json(Json::parse(text));
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message;
    EXPECT_EQ(*back, v) << text;
    // And the same again gives the same text.
    EXPECT_EQ(value_to_json(*back)->dump(), text);
  }
}

TEST(Decode, PlainFormIntoCallerRecord) {
  Object cam;
  // The members become JSON keys in key order, with channel ahead of id. That is not the order in
  // which the record declares its fields, so decoding depends on matching by name.
  cam.entries.emplace("id", Value(Thing{"camera", Id(std::string("abc"))}));
  cam.entries.emplace("name", Value(Strand{"door"}));
  // The engine holds integers as i64, and the record's narrower widths are checked only when the
  // JSON is decoded.
  cam.entries.emplace("channel", Value(Number(std::int64_t{1})));
  cam.entries.emplace("port", Value(Number(std::int64_t{554})));
  cam.entries.emplace("size", Value(Number(std::int64_t{7})));
  cam.entries.emplace("is_ptz", Value(true));
  cam.entries.emplace("score", Value(Number(0.5)));
  cam.entries.emplace("logins", Value(Array{{Value(Strand{"admin"})}}));
  // None has to come back as an absent optional, equal to the null in the camera object.
  cam.entries.emplace("updated_at", Value());
  // The plain form writes values without their kind, which the record needs: its name field takes
  // a bare string and would refuse an object such as {"Strand":"door"}. The record id must still
  // be written in a form that the Thing decoder accepts.
  auto j = value_into_json(Value(Array{{Value(cam)}}), false);
  ASSERT_TRUE(j.has_value());
  // A vector takes a JSON array and decodes each element as a record, the usual shape for a list
  // of rows.
  auto cams = from_json<std::vector<Cam>>(std::move(*j));
  ASSERT_TRUE(cams.has_value()) << cams.error().message;
  ASSERT_EQ(cams->size(), 1u);
  // Both routes, from engine values and from handwritten JSON, must give the same record,
  // including the null or absent updated_at.
  EXPECT_EQ(cams->front(), *from_json<Cam>(cam_object()));
}

}  // namespace engine_sql_json_decode_test
}  // namespace tolvane::sql
