/*
 * Checks the exact JSON text of engine values in the plain, readable and tagged forms, and of
 * single value parts and statements in the tagged form. Small helpers convert a value and return
 * the compact dump, and tables of cases compare it with literal text, so key order and number
 * format are checked along with content. Separate tests look at what the text cannot show, such as
 * signed against unsigned integers, and at the refusal of very deep values.
 */
#include "engine/sql/json/value_json.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/ast/block.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/text/datetime_text.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"

namespace tolvane::sql {
namespace engine_sql_json_value_json_test {

// Text that does not parse fails the test with the text in the message, and the epoch stands in
// for it, so the rest of the table still runs.
Datetime at(std::string_view text) {
  auto dt = parse_datetime(text);
  EXPECT_TRUE(dt.has_value()) << text;
  return dt ? *dt : Datetime{};
}

// The parameter type turns an int literal into std::int64_t, so the Number holds an integer and
// not a float.
Value integer(std::int64_t v) { return Value(Number(v)); }
// The parse result is dereferenced without a check, so pass only well-formed decimal text.
Value decimal(std::string_view text) { return Value(Number(*Decimal::from_str(text))); }

Thing thing(std::string tb, Id id) { return Thing{std::move(tb), std::move(id)}; }

// The dump has no spaces and shows keys in stored order, so expected strings must match in both
// respects. A failed conversion is reported and returns "", which is not the dump of a JSON value.
std::string plain(const Value& v) {
  auto j = value_into_json(v, false);
  EXPECT_TRUE(j.has_value());
  return j ? j->dump() : "";
}

std::string readable(const Value& v) {
  auto j = value_into_json(v, true);
  EXPECT_TRUE(j.has_value());
  return j ? j->dump() : "";
}

// Differs from plain in going through value_to_json, so the outermost variant name is part of the
// text.
std::string tagged(const Value& v) {
  auto j = value_to_json(v);
  EXPECT_TRUE(j.has_value());
  return j ? j->dump() : "";
}

// One value with its expected dumps. A JSON dump is never empty, which leaves "" free to mark a
// case where readable changes nothing.
struct Case {
  std::string name;
  Value value;
  std::string plain;
  std::string readable;  // empty: the same as plain
};

TEST(ValueIntoJson, EveryVariant) {
  // Inserted as b, a, B and expected as B, a, b: the keys sort by byte, and upper case B (0x42)
  // comes before a (0x61).
  Object mixed;
  mixed.entries.emplace("b", integer(1));
  mixed.entries.emplace("a", integer(2));
  mixed.entries.emplace("B", integer(3));
  // Three exterior points and a hole of one point, enough to tell the outline from the interiors
  // in the output. The multi-polygon case uses it again.
  geo::Polygon polygon{geo::Line{{{0, 0}, {1, 0}, {1, 1}}}, {geo::Line{{{0.5, 0.5}}}}};
  Uuid uuid;
  // Bytes 0 to 15 in order make a wrong byte order or a misplaced hyphen visible in the text.
  for (std::size_t i = 0; i < 16; ++i) uuid.bytes[i] = static_cast<std::uint8_t>(i);

  std::vector<Case> cases;
  cases.push_back({"none", Value(), "null", ""});
  cases.push_back({"null", Value(Value::Null{}), "null", ""});
  cases.push_back({"bool", Value(true), "true", ""});
  cases.push_back({"int", integer(42), "42", ""});
  cases.push_back({"negative int", integer(-1), "-1", ""});
  cases.push_back({"float", Value(Number(1.5)), "1.5", ""});
  // A whole float keeps its ".0", so a reader can still tell it from the integer 2.
  cases.push_back({"whole float", Value(Number(2.0)), "2.0", ""});
  cases.push_back({"nan", Value(Number(std::nan(""))), "null", ""});
  cases.push_back({"infinity", Value(Number(-std::numeric_limits<double>::infinity())), "null", ""});
  // Decimals are strings with their scale intact: neither 1.50 nor 0.00 loses its zeros.
  cases.push_back({"decimal", decimal("1.50"), R"("1.50")", ""});
  cases.push_back({"decimal zero", decimal("0.00"), R"("0.00")", ""});
  cases.push_back({"negative decimal", decimal("-12.5"), R"("-12.5")", ""});
  cases.push_back({"strand", Value(Strand{"abc"}), R"("abc")", ""});
  // 90 seconds is a record of secs and nanos in plain form and the display text 1m30s when
  // readable.
  cases.push_back({"duration", Value(Duration{90, 0}), R"({"secs":90,"nanos":0})", R"("1m30s")"});
  cases.push_back({"zero duration", Value(Duration{}), R"({"secs":0,"nanos":0})", R"("0ns")"});
  cases.push_back({"datetime", Value(at("2024-01-02T03:04:05Z")), R"("2024-01-02T03:04:05Z")", ""});
  // The fraction is written in groups of three digits, as many as needed: .120 keeps its zero, and
  // the next two cases need six and nine digits.
  cases.push_back({"datetime ms", Value(at("2024-01-02T03:04:05.120Z")), R"("2024-01-02T03:04:05.120Z")", ""});
  cases.push_back(
      {"datetime us", Value(at("2024-01-02T03:04:05.120001Z")), R"("2024-01-02T03:04:05.120001Z")", ""});
  cases.push_back(
      {"datetime ns", Value(at("2024-01-02T03:04:05.000000001Z")), R"("2024-01-02T03:04:05.000000001Z")", ""});
  // The offset is applied and not kept: 03:04:05 at +02:00 is 01:04:05 in UTC.
  cases.push_back({"datetime offset", Value(at("2024-01-02T03:04:05+02:00")), R"("2024-01-02T01:04:05Z")", ""});
  cases.push_back({"epoch", Value(Datetime{}), R"("1970-01-01T00:00:00Z")", ""});
  // The nanoseconds count forward from the second, even before the epoch: -1 s plus 0.5 s is half
  // a second before midnight.
  cases.push_back({"before epoch", Value(Datetime{-1, 500'000'000}), R"("1969-12-31T23:59:59.500Z")", ""});
  cases.push_back({"uuid", Value(uuid), R"("00010203-0405-0607-0809-0a0b0c0d0e0f")", ""});
  // The None inside the array becomes null and not "None", because array elements are converted in
  // plain form as well.
  cases.push_back({"array", Value(Array{{integer(1), Value(Strand{"a"}), Value()}}), R"([1,"a",null])", ""});
  cases.push_back({"empty array", Value(Array{}), "[]", ""});
  cases.push_back({"object in key order", Value(mixed), R"({"B":3,"a":2,"b":1})", ""});
  cases.push_back({"empty object", Value(Object{}), "{}", ""});
  // Plain form gives the point's named fields, readable the GeoJSON position. The coordinate 2 is
  // a double and prints as 2.0.
  cases.push_back({"point", Value(Geometry(geo::Point{1.5, 2})), R"({"x":1.5,"y":2.0})",
                   R"({"type":"Point","coordinates":[1.5,2.0]})"});
  // The null keeps its place, so the finite coordinate is still read as y.
  cases.push_back({"point nan", Value(Geometry(geo::Point{std::nan(""), 2})), R"({"x":null,"y":2.0})",
                   R"({"type":"Point","coordinates":[null,2.0]})"});
  cases.push_back({"line", Value(Geometry(geo::Line{{{1, 2}, {3, 4}}})), R"([{"x":1.0,"y":2.0},{"x":3.0,"y":4.0}])",
                   R"({"type":"LineString","coordinates":[[1.0,2.0],[3.0,4.0]]})"});
  cases.push_back({"polygon", Value(Geometry(polygon)),
                   R"({"exterior":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0},{"x":1.0,"y":1.0}],)"
                   R"("interiors":[[{"x":0.5,"y":0.5}]]})",
                   R"({"type":"Polygon","coordinates":[[[0.0,0.0],[1.0,0.0],[1.0,1.0]],[[0.5,0.5]]]})"});
  // Has one more bracket level than the polygon case: polygons, rings, positions, numbers.
  cases.push_back({"multipolygon", Value(Geometry(geo::MultiPolygon{{polygon}})),
                   R"([{"exterior":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0},{"x":1.0,"y":1.0}],)"
                   R"("interiors":[[{"x":0.5,"y":0.5}]]}])",
                   R"({"type":"MultiPolygon","coordinates":[[[[0.0,0.0],[1.0,0.0],[1.0,1.0]],[[0.5,0.5]]]]})"});
  // The outer geometry loses its variant name in plain form, but its members keep theirs. The
  // empty inner collection checks recursion and that an empty list is written as [].
  cases.push_back({"collection", Value(Geometry(geo::Collection{{Geometry(geo::Point{1, 2}),
                                                                 Geometry(geo::Collection{})}})),
                   R"([{"Point":{"x":1.0,"y":2.0}},{"Collection":[]}])",
                   R"({"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1.0,2.0]},)"
                   R"({"type":"GeometryCollection","geometries":[]}]})"});
  // 255 shows that bytes are written as unsigned numbers.
  cases.push_back({"bytes", Value(Bytes{{0, 1, 255}}), "[0,1,255]", ""});
  // The readable text is built from display with quotes added by hand, which works as long as the
  // display text has no character that JSON must escape.
  cases.push_back({"thing", Value(thing("room", Id(std::string("abc")))), R"({"tb":"room","id":{"String":"abc"}})",
                   "\"" + display(thing("room", Id(std::string("abc")))) + "\""});
  cases.push_back({"thing number", Value(thing("t", Id(std::int64_t{-5}))), R"({"tb":"t","id":{"Number":-5}})",
                   "\"" + display(thing("t", Id(std::int64_t{-5}))) + "\""});
  cases.push_back({"thing generate", Value(thing("t", Id(Gen::Uuid))), R"({"tb":"t","id":{"Generate":"Uuid"}})",
                   "\"" + display(thing("t", Id(Gen::Uuid))) + "\""});
  // The id's array holds Values, so its element is tagged down to {"Int":1}, while the numeric id
  // two cases above is a bare -5 under "Number".
  cases.push_back({"thing array id", Value(thing("t", Id(Array{{integer(1)}}))),
                   R"({"tb":"t","id":{"Array":[{"Number":{"Int":1}}]}})",
                   "\"" + display(thing("t", Id(Array{{integer(1)}}))) + "\""});
  // Both wrappers disappear: the Param gives its Ident, and the Ident gives its string.
  cases.push_back({"param", Value(Param{Ident{"x"}}), R"("x")", ""});
  // Three kinds of part in one idiom: one holding a name, one holding a number, and one without
  // content, which is a bare string.
  cases.push_back({"idiom", Value(Idiom(std::vector<Part>{Part(Part::Field{Ident{"a"}}), Part(Part::Index{Number(std::int64_t{1})}),
                                                          Part(Part::All{})})),
                   R"([{"Field":"a"},{"Index":{"Int":1}},"All"])", ""});
  cases.push_back({"table", Value(Table{"t"}), R"("t")", ""});
  cases.push_back({"mock", Value(Mock(Mock::Count{"t", 10})), R"({"Count":["t",10]})", ""});
  cases.push_back({"regex", Value(*Regex::compile("a.b")), R"("a.b")", ""});
  // Cast is a tuple struct, so it becomes an array. The Value inside it is tagged even in plain
  // form, since only arrays and objects pass the plain form on.
  cases.push_back({"cast", Value(Cast{Kind(Kind::Int{}), Value(Strand{"1"})}), R"(["Int",{"Strand":"1"}])", ""});
  // The entry's alternative is chosen by index; index 0 is the one written as "Value".
  cases.push_back({"block", Value(Block(std::vector<Entry>{Entry(std::in_place_index<0>, integer(1))})), R"([{"Value":{"Number":{"Int":1}}}])", ""});
  cases.push_back({"future", Value(Future{Block(std::vector<Entry>{Entry(std::in_place_index<0>, Value(true))})}), R"([{"Value":{"Bool":true}}])", ""});
  // Covers a bound without content, written as a string, beside one with content, written as an
  // object.
  cases.push_back({"range", Value(Range{"t", Bound(Bound::Unbounded{}), Bound(Bound::Excluded{Id(std::int64_t{5})})}),
                   R"({"tb":"t","beg":"Unbounded","end":{"Excluded":{"Number":5}}})", ""});
  cases.push_back({"edges", Value(Edges{Dir::Out, thing("a", Id(std::int64_t{1})), Tables{{Table{"b"}}}}),
                   R"({"dir":"Out","from":{"tb":"a","id":{"Number":1}},"what":["b"]})", ""});
  // Plain form writes the constant's name and readable its value; the next two cases cover an
  // infinite constant, which is null, and the one that is a time.
  cases.push_back({"constant", Value(Constant::MathPi), R"("MathPi")", "3.141592653589793"});
  cases.push_back({"constant inf", Value(Constant::MathInf), R"("MathInf")", "null"});
  cases.push_back({"constant epoch", Value(Constant::TimeEpoch), R"("TimeEpoch")", R"("1970-01-01T00:00:00Z")"});
  cases.push_back({"function", Value(Function(Function::Normal{"math::sum", {integer(1)}})),
                   R"({"Normal":["math::sum",[{"Number":{"Int":1}}]]})", ""});
  cases.push_back({"subquery", Value(Subquery(std::in_place_index<0>, Value(true))), R"({"Value":{"Bool":true}})", ""});
  // The operator has no content and is the bare "Add", while the two operands are full tagged
  // Values under the record's field names.
  cases.push_back({"expression", Value(Expression(Expression::Binary{integer(1), Operator(Operator::Add{}), integer(2)})),
                   R"({"Binary":{"l":{"Number":{"Int":1}},"o":"Add","r":{"Number":{"Int":2}}}})", ""});
  // BeginStatement is a type of its own without fields, so it is written as {"Begin":null} and not
  // as a bare name.
  cases.push_back({"query", Value(Query{Statements(std::vector<Statement>{Statement(BeginStatement{}),
                                                                          Statement(std::in_place_index<0>, integer(1))})}),
                   R"([{"Begin":null},{"Value":{"Number":{"Int":1}}}])", ""});
  cases.push_back({"model", Value(Model{"m", "1.0.0", {Value(true)}}),
                   R"({"name":"m","version":"1.0.0","args":[{"Bool":true}]})", ""});
  // The duration sits inside an array, so the text form appears only if the flag is handed on to
  // the elements.
  cases.push_back({"readable passes down", Value(Array{{Value(Duration{90, 0})}}), R"([{"secs":90,"nanos":0}])",
                   R"(["1m30s"])"});

  for (const auto& c : cases) {
    EXPECT_EQ(plain(c.value), c.plain) << c.name;
    // An empty readable field falls back to the plain text, so both forms are compared for each
    // case. The name in the message shows which one failed.
    EXPECT_EQ(readable(c.value), c.readable.empty() ? c.plain : c.readable) << c.name;
  }
}

// The dump of 1 is the same whether it is stored signed or unsigned, so this test asks the JSON
// value for its kind.
TEST(ValueIntoJson, IntegerKinds) {
  auto neg = value_into_json(integer(-1), false);
  ASSERT_TRUE(neg.has_value());
  // Both checks are needed, as an unsigned number also counts as an integer.
  EXPECT_TRUE(neg->is_number_integer() && !neg->is_number_unsigned());
  auto max = value_into_json(integer(std::numeric_limits<std::int64_t>::max()), false);
  ASSERT_TRUE(max.has_value());
  EXPECT_TRUE(max->is_number_unsigned());
  EXPECT_EQ(max->dump(), "9223372036854775807");
  // The smallest 64-bit value has no positive counterpart in the type, so it must be stored as it
  // is, without going through a negation.
  auto min = value_into_json(integer(std::numeric_limits<std::int64_t>::min()), false);
  EXPECT_EQ(min->dump(), "-9223372036854775808");
}

// Edges of the date text: years that do not fit four plain digits carry a sign, year 0 does not,
// and a leap second prints as second 60.
TEST(ValueIntoJson, DatetimeYearsAndLeapSecond) {
  struct Dt {
    Datetime dt;
    std::string text;
  };
  // In the last two rows the nanoseconds reach 1'000'000'000 or more. The seconds stand at
  // 23:59:59, so 1.5 s of nanoseconds gives 23:59:60.500 and does not roll over into the next day.
  const std::vector<Dt> cases = {
      {Datetime{253402300800, 0}, R"("+10000-01-01T00:00:00Z")"},
      {Datetime{-62198755200, 0}, R"("-0001-01-01T00:00:00Z")"},
      {Datetime{-62167219200, 0}, R"("0000-01-01T00:00:00Z")"},
      {Datetime{1719791999, 1'500'000'000}, R"("2024-06-30T23:59:60.500Z")"},
      {Datetime{1719791999, 1'000'000'000}, R"("2024-06-30T23:59:60Z")"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(Value(c.dt)), c.text) << c.dt.secs;
}

// In this shape None and Null are different strings, and a non-finite float is null inside its
// {"Float": ...} tag, so the kind of number survives although the value does not.
TEST(ValueToJson, TaggedForms) {
  struct Tg {
    Value value;
    std::string text;
  };
  const std::vector<Tg> cases = {
      {Value(), R"("None")"},
      {Value(Value::Null{}), R"("Null")"},
      {Value(false), R"({"Bool":false})"},
      {integer(-7), R"({"Number":{"Int":-7}})"},
      {Value(Number(std::nan(""))), R"({"Number":{"Float":null}})"},
      {Value(Number(std::numeric_limits<double>::infinity())), R"({"Number":{"Float":null}})"},
      {decimal("0.00"), R"({"Number":{"Decimal":"0.00"}})"},
      {Value(Strand{"s"}), R"({"Strand":"s"})"},
      {Value(Duration{1, 500'000'000}), R"({"Duration":{"secs":1,"nanos":500000000}})"},
      {Value(Datetime{}), R"({"Datetime":"1970-01-01T00:00:00Z"})"},
      {Value(Array{{Value(), integer(1)}}), R"({"Array":["None",{"Number":{"Int":1}}]})"},
      {Value(Geometry(geo::Point{1, 2})), R"({"Geometry":{"Point":{"x":1.0,"y":2.0}}})"},
      {Value(thing("a", Id(std::string("b")))), R"({"Thing":{"tb":"a","id":{"String":"b"}}})"},
      {Value(Constant::MathE), R"({"Constant":"MathE"})"},
      {Value(Bytes{{7}}), R"({"Bytes":[7]})"},
  };
  // The repeat check below picks the array by its index, 10, so a row inserted above it changes
  // which value is written twice.
  for (const auto& c : cases) EXPECT_EQ(tagged(c.value), c.text);
  // Writing twice gives the same JSON.
  EXPECT_EQ(tagged(cases[10].value), tagged(cases[10].value));
}

TEST(ToJson, ValuePartsAndStatements) {
  EXPECT_EQ(to_json(Id(std::int64_t{-5}))->dump(), R"({"Number":-5})");
  EXPECT_EQ(to_json(Id(Gen::Uuid))->dump(), R"({"Generate":"Uuid"})");
  // The absent size keeps its place as null, so the content is still an array of two. The Set
  // below has a size and shows 10 in the same place.
  EXPECT_EQ(to_json(Kind(Kind::Array{Box<Kind>(Kind(Kind::String{})), std::nullopt}))->dump(),
            R"({"Array":["String",null]})");
  EXPECT_EQ(to_json(Kind(Kind::Set{Box<Kind>(Kind(Kind::Int{})), 10}))->dump(), R"({"Set":["Int",10]})");
  // Option and Record each hold a single field, so their contents stand directly under the names
  // without an array around them.
  EXPECT_EQ(to_json(Kind(Kind::Option{Box<Kind>(Kind(Kind::Record{{Table{"a"}}}))}))->dump(),
            R"({"Option":{"Record":["a"]}})");
  EXPECT_EQ(to_json(Mock(Mock::Range{"t", 1, 5}))->dump(), R"({"Range":["t",1,5]})");
  EXPECT_EQ(to_json(Output(Output::Diff{}))->dump(), R"("Diff")");
  // Fields has two members and is an array: the list of fields first, then the flag.
  EXPECT_EQ(to_json(Output(Fields{{Field(Field::All{})}, false}))->dump(), R"({"Fields":[["All"],false]})");

  struct St {
    Statement statement;
    std::string text;
  };
  // Sleep has one field and remains an object because it is a record. The two Set rows show that
  // None and Null stay distinct, and Ifelse writes its missing close branch as null.
  const std::vector<St> cases = {
      {Statement(SleepStatement{Duration{1, 500'000'000}}), R"({"Sleep":{"duration":{"secs":1,"nanos":500000000}}})"},
      {Statement(OptionStatement{Ident{"IMPORT"}, false}), R"({"Option":{"name":"IMPORT","what":false}})"},
      {Statement(SetStatement{"x", Value()}), R"({"Set":{"name":"x","what":"None"}})"},
      {Statement(SetStatement{"x", Value(Value::Null{})}), R"({"Set":{"name":"x","what":"Null"}})"},
      {Statement(RemoveStatement(RemoveUserStatement{Ident{"u"}, Base(Base::Sc{Ident{"s"}})})),
       R"({"Remove":{"User":{"name":"u","base":{"Sc":"s"}}}})"},
      {Statement(RemoveStatement(RemoveUserStatement{Ident{"u"}, Base(Base::Db{})})),
       R"({"Remove":{"User":{"name":"u","base":"Db"}}})"},
      {Statement(IfelseStatement{{{Value(true), integer(1)}, {Value(false), integer(2)}}, std::nullopt}),
       R"({"Ifelse":{"exprs":[[{"Bool":true},{"Number":{"Int":1}}],[{"Bool":false},{"Number":{"Int":2}}]],"close":null}})"},
      {Statement(BreakStatement{}), R"({"Break":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json(c.statement)->dump(), c.text);
}

// An array holding `v` (moved, not copied as a braced list would).
Value wrap(Value v) {
  Array a;
  // Elements of a braced list are const and can only be copied. Copying the whole nest on each of
  // the 100'000 wraps of the depth test would make the work grow with the square of the depth.
  a.values.push_back(std::move(v));
  return Value(std::move(a));
}

// Checks the public helpers directly, including an index past the name table and a coordinate that
// is not a number.
TEST(ToJson, GeoJsonPieces) {
  EXPECT_EQ(geometry_type_name(1), "LineString");
  EXPECT_EQ(geometry_type_name(5), "MultiPolygon");
  EXPECT_EQ(geometry_type_name(9), "Point");
  EXPECT_EQ(point_to_json(std::nan(""), 1).dump(), "[null,1.0]");
  EXPECT_EQ(id_serialize(Id(std::int64_t{3}))->dump(), R"({"Number":3})");
  EXPECT_EQ(thing_to_text(Thing{"a", Id(std::int64_t{1})}), display(Thing{"a", Id(std::int64_t{1})}));
}

TEST(ToJson, OptionalRecordsAreNullWhenAbsent) {
  // The same table is written twice, first without a change feed and then with one, so only that
  // field should differ.
  DefineTableStatement table;
  table.name = Ident{"t"};
  auto without = to_json(Statement(std::in_place_type<DefineStatement>, DefineStatement(table)));
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE((*without)["Define"]["Table"]["changefeed"].is_null());
  table.changefeed = ChangeFeed{Duration{3600, 0}};
  auto with = to_json(Statement(std::in_place_type<DefineStatement>, DefineStatement(table)));
  ASSERT_TRUE(with.has_value());
  // 3600 seconds under "expiry": the record has one field and still keeps its field name.
  EXPECT_EQ((*with)["Define"]["Table"]["changefeed"].dump(), R"({"expiry":{"secs":3600,"nanos":0}})");
  // Keys in declaration order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : (*with)["Define"]["Table"].items()) keys.push_back(k);
  // The expected list is not alphabetical, so a sorted object would fail here. The comment field
  // is never set and its key is still present.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "drop", "full", "view", "permissions", "changefeed",
                                             "comment"}));
}

// Both forms must return an error for a nest far deeper than the writer's limit of 2048 levels,
// and an ordinary depth must still pass.
TEST(ValueIntoJson, DeepNestingIsRefusedNotACrash) {
  Value v = integer(1);
  // The value is moved into each new array, so one nest grows by a level per turn.
  for (int i = 0; i < 100'000; ++i) v = wrap(std::move(v));
  auto plain_json = value_into_json(v, false);
  ASSERT_FALSE(plain_json.has_value());
  EXPECT_EQ(plain_json.error().to_string(),
            "Reached excessive computation depth due to functions, subqueries, or futures");
  // The tagged writer takes a different path through the value but shares the depth count, so it
  // is checked separately.
  EXPECT_FALSE(value_to_json(v).has_value());

  Value shallow = integer(1);
  // 200 arrays around an integer take 201 levels in plain form, well under the limit.
  for (int i = 0; i < 200; ++i) shallow = wrap(std::move(shallow));
  EXPECT_TRUE(value_into_json(shallow, false).has_value());
}

}  // namespace engine_sql_json_value_json_test
}  // namespace tolvane::sql
