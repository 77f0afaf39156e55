// The text of every kind of value, one table per area. Each row is a value and the exact text it
// must print as (the form the parser reads back).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/sql/ast/base.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/idioms.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value/value_into_array.h"

namespace tolvane::sql {
namespace engine_sql_text_value_text_test {

// Builds values by hand, prints them and compares the result with an exact expected string. The
// small builders here keep table rows short. Value tables go through check, which calls to_text
// and reports a refusal as a failure, while other tests call display or a lower-level writer
// directly. Later tests cover the failing side, where nesting is too deep or the sink refuses a
// write, and the list writer that puts separators between items. Each test builds its own data, so
// the order in which they run does not matter.
Value integer(std::int64_t i) { return Value(Number(i)); }
Value text(std::string s) { return Value(Strand{std::move(s)}); }
Part field(std::string name) { return Part(Part::Field{Ident{std::move(name)}}); }
Part index(std::int64_t i) { return Part(Part::Index{Number(i)}); }
Idiom path(std::vector<Part> parts) { return Idiom(std::move(parts)); }
Kind option(Kind k) { return Kind(Kind::Option{std::move(k)}); }

// One table row. The text doubles as the label of a failure, since the rows carry no name of their
// own.
struct Case {
  Value value;
  std::string text;
};

// Compares row by row. A wrong text is recorded and the loop goes on, but a value with no text at
// all ends the table, because there is nothing to compare.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const auto t = to_text(c.value);
    // ASSERT_TRUE returns from check alone, so the calling test carries on after it. The streamed
    // message is evaluated on failure only, which is what allows error() to be read here.
    ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error().message();
    EXPECT_EQ(*t, c.text);
  }
}

// Pins the choice of quotes. Single quotes are the default, and a text holding a single quote
// switches to double quotes, where inner double quotes then need a backslash. A backslash is
// doubled in either form. The s prefix depends on the whole text: a full datetime gets it, while
// the same datetime followed by more words does not.
TEST(ValueText, Strings) {
  check({
      {text("hello"), "'hello'"},
      {text(""), "''"},
      {text("it's"), "\"it's\""},
      {text("a\\b"), "'a\\\\b'"},
      {text("say \"hi\""), "'say \"hi\"'"},             // double quotes stay bare in single quotes
      {text("it's \"x\" \\"), "\"it's \\\"x\\\" \\\\\""},  // both quotes: double, escaped
      {text("line\nbreak\ttab"), "'line\nbreak\ttab'"},   // control characters are copied
      {text("caf\u00e9 \u27e9"), "'caf\u00e9 \u27e9'"},
      // Texts that would read back as a datetime or a uuid carry the s prefix.
      {text("2024-01-02T03:04:05Z"), "s'2024-01-02T03:04:05Z'"},
      {text("2024-01-02T03:04:05.25+02:00"), "s'2024-01-02T03:04:05.25+02:00'"},
      {text("0189d6e3-8eac-703a-9a48-1730aa2d9e85"), "s'0189d6e3-8eac-703a-9a48-1730aa2d9e85'"},
      {text("0189D6E3-8EAC-703A-9A48-1730AA2D9E85"), "s'0189D6E3-8EAC-703A-9A48-1730AA2D9E85'"},
      // So do texts that read as a record id.
      {text("person:one"), "s'person:one'"},
      {text("person:\u27e8a b\u27e9"), "s'person:\u27e8a b\u27e9'"},
      {text("t:uuid()"), "s't:uuid()'"},
      // Not a datetime with a time, not a uuid (version digit 0), not a whole datetime.
      {text("2024-01-02"), "'2024-01-02'"},
      {text("0189d6e3-8eac-003a-9a48-1730aa2d9e85"), "'0189d6e3-8eac-003a-9a48-1730aa2d9e85'"},
      {text("2024-01-02T03:04:05Z and more"), "'2024-01-02T03:04:05Z and more'"},
      {text("note: not an id"), "'note: not an id'"},
  });
}

// The suffix keeps the number types apart: a bare 0 is an integer, 100f a float and 10.00dec a
// decimal that keeps its trailing zeros. NaN and the infinities take no suffix. Floats are written
// without an exponent, so 5e-324 becomes 0. followed by 323 zeros and a 5. Negative zero keeps its
// sign.
TEST(ValueText, Numbers) {
  check({
      {integer(0), "0"},
      {integer(-7), "-7"},
      {integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Value(Number(100.0)), "100f"},
      {Value(Number(0.5)), "0.5f"},
      {Value(Number(0.1)), "0.1f"},
      {Value(Number(-0.0)), "-0f"},
      {Value(Number(1e21)), "1000000000000000000000f"},
      {Value(Number(5e-324)), "0." + std::string(323, '0') + "5f"},
      {Value(Number(std::nan(""))), "NaN"},
      {Value(Number(std::numeric_limits<double>::infinity())), "inf"},
      {Value(Number(-std::numeric_limits<double>::infinity())), "-inf"},
      {Value(Number(*Decimal::parse("10.00"))), "10.00dec"},
  });
}

// Durations are split from the largest unit down, with a year of 365 days and a week of 7, and
// zero units are left out. The largest second count leaves 2271615 seconds after its years, which
// is 3w5d7h15s with no minutes. Datetime fractions take 3, 6 or 9 digits, whichever is the
// shortest that loses nothing. Nanoseconds count forward from the second, so second -1 plus
// 500000000 is 23:59:59.500.
TEST(ValueText, DurationsAndDatetimes) {
  check({
      {Value(Duration{0, 0}), "0ns"},
      {Value(Duration{0, 1}), "1ns"},
      {Value(Duration{90, 0}), "1m30s"},
      {Value(Duration{8 * 86'400, 0}), "1w1d"},
      {Value(Duration{365 * 86'400, 0}), "1y"},
      {Value(Duration{366 * 86'400, 0}), "1y1d"},
      {Value(Duration{86'400 + 7'200 + 3, 4'005'006}), "1d2h3s4ms5\u00b5s6ns"},
      {Value(Duration{0, 999'999'999}), "999ms999\u00b5s999ns"},
      {Value(Duration{std::numeric_limits<std::uint64_t>::max(), 0}),
       "584942417355y3w5d7h15s"},
      {Value(Datetime{0, 0}), "'1970-01-01T00:00:00Z'"},
      {Value(Datetime{1'704'164'645, 0}), "'2024-01-02T03:04:05Z'"},
      {Value(Datetime{1'704'164'645, 120'000'000}), "'2024-01-02T03:04:05.120Z'"},
      {Value(Datetime{1'704'164'645, 120'300'000}), "'2024-01-02T03:04:05.120300Z'"},
      {Value(Datetime{1'704'164'645, 1}), "'2024-01-02T03:04:05.000000001Z'"},
      {Value(Datetime{-1, 500'000'000}), "'1969-12-31T23:59:59.500Z'"},
      {Value(Datetime{-62'167'219'200, 0}), "'0000-01-01T00:00:00Z'"},
      {Value(Datetime{-62'198'755'200, 0}), "'-0001-01-01T00:00:00Z'"},
      {Value(Datetime{1'483'228'799, 1'000'000'000}), "'2016-12-31T23:59:60Z'"},  // leap second
  });
}

// The version is the first digit of the third group, and it decides between the plain quoted form
// and the cast. The all-zero uuid is expected in the plain form, although its version digit is 0
// as well.
TEST(ValueText, Uuids) {
  check({
      {Value(Uuid{}), "'00000000-0000-0000-0000-000000000000'"},
      {Value(Uuid{{0x01, 0x89, 0xd6, 0xe3, 0x8e, 0xac, 0x70, 0x3a, 0x9a, 0x48, 0x17, 0x30, 0xaa,
                   0x2d, 0x9e, 0x85}}),
       "'0189d6e3-8eac-703a-9a48-1730aa2d9e85'"},
      // Versions the uuid literal does not take (0, 9 to f): the cast of the uuid's text.
      {Value(Uuid{{0x01, 0x89, 0xd6, 0xe3, 0x8e, 0xac, 0x00, 0x3a, 0x9a, 0x48, 0x17, 0x30, 0xaa,
                   0x2d, 0x9e, 0x85}}),
       "<uuid> '0189d6e3-8eac-003a-9a48-1730aa2d9e85'"},
      {Value(Uuid{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                   0xff, 0xff, 0xff}}),
       "<uuid> 'ffffffff-ffff-ffff-ffff-ffffffffffff'"},
  });
}

// A name stays bare when it is made of ASCII letters, digits and underscores, but one of digits
// alone, such as 123, is quoted so that it cannot be taken for a number. The empty name is quoted
// too. Inside backticks, a backtick or a backslash gets a backslash in front.
TEST(ValueText, IdentifiersAndTables) {
  const std::pair<std::string, std::string> cases[] = {
      {"name", "name"},     {"_", "_"},           {"a1", "a1"},
      {"123", "`123`"},     {"", "``"},           {"a-b", "`a-b`"},
      {"caf\u00e9", "`caf\u00e9`"}, {"a`b", "`a\\`b`"}, {"a\\b", "`a\\\\b`"},
  };
  // The three types must agree on escaping, so one expected text serves them all. A parameter just
  // adds the dollar sign in front of the escaped name.
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(display(Ident{name}), expected);
    EXPECT_EQ(display(Value(Table{name})), expected);
    EXPECT_EQ(display(Value(Param{Ident{name}})), "$" + expected);
  }
  // A plain name is handed back as a view of the input: nothing is copied.
  const std::string plain = "plain_name";
  // The result points into the buffer of plain, so plain has to be a named string that outlives
  // it.
  const Escaped e = ident_text(plain);
  EXPECT_FALSE(e.is_copy());
  // Both sides are char pointers, so this compares addresses and not characters. An equal copy of
  // the name would fail here.
  EXPECT_EQ(e.text().data(), plain.data());
  EXPECT_TRUE(ident_text("a b").is_copy());
}

// Keys follow their own rules: 123 stays bare here although it is quoted as an identifier, and a
// backslash inside a quoted key is not doubled. With no escapes available, a key can avoid one
// kind of quote but not both. The entries print in byte order of their keys, not in the order they
// were added, so the backtick key comes before a_b.
TEST(ValueText, ObjectKeys) {
  Object o;
  for (const char* key : {"", "123", "a_b", "b c", "x-y", "q\"t", "back\\slash", "it's \"q\"", "`'\"\\"})
    o.entries.emplace(key, integer(1));
  // A key holding both quotes has no literal form: its object is made from its entries.
  EXPECT_EQ(display(Value(o)),
            "object::from_entries([['', 1], ['123', 1], [\"`'\\\"\\\\\", 1], ['a_b', 1], ['b c', 1], ['back\\\\slash', 1], "
            "[\"it's \\\"q\\\"\", 1], ['q\"t', 1], ['x-y', 1]])");
  // Both keys that mix the two quotes have to go before the braces can be used. If either stayed,
  // the whole object would still print through from_entries.
  o.entries.erase("it's \"q\"");
  o.entries.erase("`'\"\\");
  EXPECT_EQ(display(Value(o)), "{ \"\": 1, 123: 1, a_b: 1, \"b c\": 1, \"back\\slash\": 1, 'q\"t': 1, \"x-y\": 1 }");
  // The space after the opening brace and the one before the closing brace are both written even
  // with no entry between them, hence two spaces.
  EXPECT_EQ(display(Value(Object{})), "{  }");
  EXPECT_EQ(object_key_text("").text(), "\"\"");
}

// The key's type must survive in the text. The integer 1 prints bare, while the string 123 is put
// in angle brackets so that it does not read as a number. Within the brackets, the closing bracket
// is escaped and a backtick is not. The table name uses the same brackets here, not the backticks
// of a table on its own. Object and array keys print as ordinary values.
TEST(ValueText, RecordIds) {
  Object key;
  key.entries.emplace("a", integer(1));
  check({
      {Value(Thing{"person", Id(std::int64_t{1})}), "person:1"},
      {Value(Thing{"person", Id(std::int64_t{-5})}), "person:-5"},
      {Value(Thing{"person", Id(std::string("alpha"))}), "person:alpha"},
      {Value(Thing{"person", Id(std::string("123"))}), "person:\u27e8123\u27e9"},
      {Value(Thing{"person", Id(std::string("a\u27e9b"))}), "person:\u27e8a\\\u27e9b\u27e9"},
      {Value(Thing{"person", Id(std::string("a`b"))}), "person:\u27e8a`b\u27e9"},
      {Value(Thing{"my-table", Id(std::int64_t{1})}), "\u27e8my-table\u27e9:1"},
      {Value(Thing{"t", Id(Gen::Uuid)}), "t:uuid()"},
      {Value(Thing{"t", Id(key)}), "t:{ a: 1 }"},
      {Value(Thing{"t", Id(Array{{integer(1), text("x")}})}), "t:[1, 'x']"},
  });
}

// The mark beside the two dots tells the kind of bound: a start of 1 is written 1.. when included
// and 1>.. when excluded, and an end of 5 is ..=5 when included and ..5 when excluded. An
// unbounded side writes nothing. Edge targets print as ? when there are none, bare when there is
// one and in parentheses when there are several.
TEST(ValueText, RangesAndEdges) {
  // The table comes last because it has a default, so the rows about bounds can leave it out.
  auto range = [](Bound beg, Bound end, std::string tb = "person") {
    return Value(Range{std::move(tb), std::move(beg), std::move(end)});
  };
  const Id one(std::int64_t{1});
  const Id five(std::int64_t{5});
  const Thing u1{"user", Id(std::string("u1"))};
  // Captures by reference, which is fine as u1 lives to the end of the test. An empty list of
  // names stands for edges to any table.
  auto edges = [&](Dir dir, std::vector<std::string> names) {
    Tables t;
    for (auto& n : names) t.tables.push_back(Table{std::move(n)});
    return Value(Edges{dir, u1, std::move(t)});
  };
  check({
      {range(Bound::Included{one}, Bound::Included{five}), "person:1..=5"},
      {range(Bound::Unbounded{}, Bound::Excluded{five}), "person:..5"},
      {range(Bound::Excluded{one}, Bound::Unbounded{}), "person:1>.."},
      {range(Bound::Unbounded{}, Bound::Unbounded{}), "person:.."},
      {range(Bound::Included{Id(std::string("a b"))}, Bound::Unbounded{}), "person:\u27e8a b\u27e9.."},
      // The table of a range is escaped as a record id's is, so that the text reads back as it.
      {range(Bound::Unbounded{}, Bound::Unbounded{}, "my-table"), "\u27e8my-table\u27e9:.."},
      {edges(Dir::Out, {}), "user:u1->?"},
      {edges(Dir::Out, {"likes"}), "user:u1->likes"},
      {edges(Dir::Out, {"likes", "knows"}), "user:u1->(likes, knows)"},
      {edges(Dir::In, {"likes"}), "user:u1<-likes"},
      {edges(Dir::Both, {"a-b"}), "user:u1<->`a-b`"},
  });
}

// An inner kind of any is dropped when there is no length, giving plain set. With a length it has
// to be written, since the length comes second: set of any and 3.
TEST(ValueText, Kinds) {
  const std::pair<Kind, std::string> cases[] = {
      {Kind::Any{}, "any"},
      {Kind::Uuid{}, "uuid"},
      {Kind::Set{Kind(Kind::Any{}), std::nullopt}, "set"},
      {Kind::Set{Kind(Kind::Any{}), 3}, "set<any, 3>"},
      {Kind::Array{Kind(Kind::Int{}), std::nullopt}, "array<int>"},
      {Kind::Array{Kind(Kind::Int{}), 10}, "array<int, 10>"},
      {Kind::Either{{Kind(Kind::Int{}), Kind(Kind::String{})}}, "int | string"},
      {Kind::Record{{Table{"a"}, Table{"b-c"}}}, "record<a | `b-c`>"},
      {option(Kind(Kind::Record{})), "option<record>"},
      {Kind::Geometry{{"point", "polygon"}}, "geometry<point | polygon>"},
      {Kind::Geometry{}, "geometry"},
  };
  for (const auto& [kind, expected] : cases) EXPECT_EQ(display(kind), expected);
  // A cast prints its kind in front of the value, so the kind texts above also appear inside value
  // texts.
  check({{Value(Cast{Kind(Kind::Int{}), text("1")}), "<int> '1'"}});
}

// Base64 is written without padding, so the single byte 0xff gives /w and not /w==. A regex has
// its slashes escaped, while backslashes already in the pattern are kept as they are. A point is a
// bare pair and its coordinates carry no float suffix, unlike float values; the other shapes print
// as objects.
TEST(ValueText, BytesRegexMocksConstantsGeometries) {
  // The ring stores its first point again at the end, and the text repeats it, as no closing point
  // is added or removed when printing.
  geo::Polygon square{geo::Line{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}}, {}};
  geo::Polygon holed = square;
  // The hole is added to the copy, so square still prints a single ring. In the text the outer
  // ring comes first and the holes follow.
  holed.interiors.push_back(geo::Line{{{1, 1}, {2, 1}, {1, 1}}});
  check({
      {Value(Bytes{}), "encoding::base64::decode(\"\")"},
      {Value(Bytes{{0, 1, 2}}), "encoding::base64::decode(\"AAEC\")"},
      {Value(Bytes{{0xff}}), "encoding::base64::decode(\"/w\")"},
      {Value(*Regex::compile("a/b.*")), "/a\\/b.*/"},  // a slash would end the literal
      {Value(*Regex::compile("a\\.b")), "/a\\.b/"},
      {Value(Mock(Mock::Count{"t", 10})), "|t:10|"},
      {Value(Mock(Mock::Range{"my-t", 1, 5})), "|`my-t`:1..5|"},
      {Value(Constant::MathPi), "math::PI"},
      {Value(Constant::MathFrac1Sqrt2), "math::FRAC_1_SQRT_2"},
      {Value(Constant::TimeEpoch), "time::EPOCH"},
      {Value(Geometry(geo::Point{1.5, -0.0})), "(1.5, -0)"},
      {Value(Geometry(geo::Line{{{0, 0}, {1e21, 2}}})),
       "{ type: 'LineString', coordinates: [[0, 0], [1000000000000000000000, 2]] }"},
      {Value(Geometry(square)), "{ type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 4], [0, 0]]] }"},
      {Value(Geometry(holed)),
       "{ type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 4], [0, 0]], [[1, 1], [2, 1], [1, 1]]] }"},
      {Value(Geometry(geo::MultiPoint{{{1, 2}, {3, 4}}})),
       "{ type: 'MultiPoint', coordinates: [[1, 2], [3, 4]] }"},
      {Value(Geometry(geo::MultiLine{{geo::Line{{{1, 2}}}, geo::Line{{{3, 4}}}}})),
       "{ type: 'MultiLineString', coordinates: [[[1, 2]], [[3, 4]]] }"},
      {Value(Geometry(geo::MultiPolygon{{square}})),
       "{ type: 'MultiPolygon', coordinates: [[[[0, 0], [4, 0], [4, 4], [0, 0]]]] }"},
      {Value(Geometry(geo::Collection{{Geometry(geo::Point{1, 2})}})),
       "{ type: 'GeometryCollection', geometries: [(1, 2)] }"},
  });
}

// A graph part is written short, as an arrow and a table, or long, in parentheses with its
// clauses. These graphs check which clauses force the long form: a condition or an alias does, an
// order alone does not.
TEST(ValueText, PathParts) {
  Graph likes;
  likes.dir = Dir::Out;
  likes.what.tables = {Table{"likes"}};
  Graph filtered = likes;
  // The condition forces the long form, and the order set below is then written as well: WHERE x >
  // 1 ORDER BY y.
  filtered.cond = Cond{Value(Expression(Expression::Binary{Value(path({field("x")})),
                                                          Operator(Operator::MoreThan{}), integer(1)}))};
  // Of the four flags, the first prints RAND() in place of the path, the middle two add COLLATE
  // and NUMERIC, and the last stands for ascending, which is the default and prints nothing.
  filtered.order = Orders{{Order{path({field("y")}), false, false, false, true}}};
  Graph short_with_order = likes;  // order alone keeps the short form and goes unwritten
  short_with_order.order = filtered.order;
  // With no table named, the target prints as a question mark.
  Graph none;
  none.dir = Dir::In;
  Graph aliased = none;
  aliased.alias = path({field("friends")});
  // Sets the clauses together to pin their order in the text: tables, WHERE, SPLIT ON, GROUP,
  // ORDER BY, LIMIT, START, AS.
  Graph everything = likes;
  everything.what.tables.push_back(Table{"a-b"});
  everything.cond = Cond{Value(true)};
  everything.split = Splits{{Split{path({field("s")})}}};
  // A group that is set but lists nothing prints as GROUP ALL, which differs from leaving the
  // group unset, where nothing is written.
  everything.group = Groups{};
  // The first order has ascending off and so ends in DESC. The second is random, so its empty path
  // is not printed.
  everything.order = Orders{{Order{path({field("o")}), false, true, true, false}, Order{Idiom{}, true, false, false, true}}};
  everything.limit = Limit{integer(5)};
  everything.start = Start{integer(2)};
  everything.alias = path({field("x"), index(1)});

  // A field takes a dot in front unless it is the first part, so index 0 then a gives [0].a. The
  // part First prints as [0], the same text as index 0.
  const std::pair<Idiom, std::string> cases[] = {
      {Idiom{}, ""},
      {path({field("a"), field("b"), index(0)}), "a.b[0]"},
      {path({index(0), field("a")}), "[0].a"},
      {path({field("a-b"), field("c d")}), "`a-b`.`c d`"},
      {path({field("a"), Part(Part::All{}), Part(Part::Last{}), Part(Part::First{})}), "a[*][$][0]"},
      {path({field("a"), Part(Part::Flatten{})}), "a\u2026"},
      {path({field("a"), Part(Part::Where{Value(true)})}), "a[WHERE true]"},
      {path({field("a"), Part(text("k"))}), "a['k']"},
      {path({field("a"), Part(Part::Method{"len", {}})}), "a.len()"},
      {path({field("a"), Part(Part::Method{"slice", {integer(1), integer(2)}})}), "a.slice(1, 2)"},
      {path({Part(Part::Start{Value(Param{Ident{"p"}})}), field("x")}), "$p.x"},
      {path({Part(Part::Index{Number(1.5)})}), "[1.5f]"},
      {path({field("a"), Part(likes)}), "a->likes"},
      {path({field("a"), Part(short_with_order)}), "a->likes"},
      {path({field("a"), Part(filtered)}), "a->(likes WHERE x > 1 ORDER BY y)"},
      {path({Part(none)}), "<-?"},
      {path({Part(aliased)}), "<-(? AS friends)"},
      {path({Part(everything)}),
       "->(likes, `a-b` WHERE true SPLIT ON s GROUP ALL ORDER BY o COLLATE NUMERIC DESC, RAND() "
       "LIMIT 5 START 2 AS x[1])"},
  };
  for (const auto& [idiom, expected] : cases) {
    EXPECT_EQ(display(idiom), expected);
    // Wrapping a path in a value must not add quotes or brackets around it.
    EXPECT_EQ(display(Value(idiom)), expected);
  }
  // Counts bytes, not characters: one for a and three for the ellipsis in UTF-8.
  EXPECT_EQ(display(Value(path({field("a"), Part(Part::Flatten{})}))).size(), 4u);
  Idioms list{{path({field("a")}), path({field("b"), index(2)})}};
  EXPECT_EQ(*to_text(list), "a, b[2]");
}

// Unary operators sit directly against their operand, while binary ones have a space on each side.
// The optional data of an operator goes inside its symbol: a match with reference 1 turns @@ into
// @1@, and a nearest-neighbour search adds its distance after the count.
TEST(ValueText, ExpressionsAndOperators) {
  // Keeps both operands fixed, so that the rows differ in the operator alone.
  auto bin = [](Operator op) {
    return Value(Expression(Expression::Binary{Value(Param{Ident{"a"}}), std::move(op), integer(2)}));
  };
  check({
      {Value(Expression(Expression::Unary{Operator(Operator::Neg{}), integer(5)})), "-5"},
      {Value(Expression(Expression::Unary{Operator(Operator::Not{}), Value(true)})), "!true"},
      {bin(Operator::Or{}), "$a OR 2"},
      {bin(Operator::Tco{}), "$a ?: 2"},
      {bin(Operator::Pow{}), "$a ** 2"},
      {bin(Operator::Ext{}), "$a +?= 2"},
      {bin(Operator::Exact{}), "$a == 2"},
      {bin(Operator::AnyLike{}), "$a ?~ 2"},
      {bin(Operator::Matches{}), "$a @@ 2"},
      {bin(Operator::Matches{1}), "$a @1@ 2"},
      {bin(Operator::ContainNone{}), "$a CONTAINSNONE 2"},
      {bin(Operator::NoneInside{}), "$a NONEINSIDE 2"},
      {bin(Operator::Intersects{}), "$a INTERSECTS 2"},
      {bin(Operator::Knn{3, std::nullopt}), "$a <3> 2"},
      {bin(Operator::Knn{3, Distance(Distance::Euclidean{})}), "$a <3,EUCLIDEAN> 2"},
      {bin(Operator::Knn{2, Distance(Distance::Minkowski{Number(std::int64_t{3})})}), "$a <2,MINKOWSKI 3> 2"},
  });
}

// Separators differ by construct: function arguments are joined by a comma and a space, model
// arguments by a comma alone. A script body is copied as it stands, with its own spaces.
// Statements of a query each end in a semicolon and are joined by line breaks.
TEST(ValueText, CallsBlocksAndQueries) {
  // Alternative 0 of an entry holds a plain value and is picked by index. A block with one plain
  // value prints on one line with no semicolon.
  Block one_value{{Entry(std::in_place_index<0>, integer(1))}};
  // Two entries switch the block to one entry per line, each with a semicolon, the plain value
  // included.
  Block two{{Entry(std::in_place_index<0>, integer(1)), Entry(BreakStatement{})}};
  // A lone statement stays on one line like a lone value, but keeps its semicolon.
  Block one_statement{{Entry(ContinueStatement{})}};
  // The form without THEN and END is used when all branches are blocks and the else is a block or
  // absent.
  IfelseStatement block_form{{{Value(true), Value(one_value)}}, std::nullopt};
  // A second condition is written as ELSE IF, and a single END closes the whole chain.
  IfelseStatement classic{{{Value(true), integer(1)}, {Value(false), integer(2)}}, integer(3)};
  IfelseStatement mixed{{{Value(true), Value(one_value)}}, integer(3)};  // else not a block
  // The empty block still counts as a block, so this stays in the short form, unlike mixed, whose
  // plain else brings THEN and END back even for its block branch.
  IfelseStatement blocks_else{{{Value(true), Value(one_value)}}, Value(Block{})};
  check({
      {Value(Function(Function::Normal{"string::len", {text("a")}})), "string::len('a')"},
      {Value(Function(Function::Custom{"my_fn", {integer(1), integer(2)}})), "fn::my_fn(1, 2)"},
      {Value(Function(Function::Script{Script{" return 1; "}, {integer(1)}})), "function(1) { return 1; }"},
      {Value(Model{"classify", "1.0.0", {integer(1)}}), "ml::classify<1.0.0>(1)"},
      {Value(Model{"m", "1.0.0", {integer(1), integer(2)}}), "ml::m<1.0.0>(1,2)"},
      {Value(Model{"m", "1.0.0", {}}), "ml::m<1.0.0>()"},
      {Value(Block{}), "{}"},
      {Value(one_value), "{ 1 }"},
      {Value(two), "{\n1;\nBREAK;\n}"},
      {Value(one_statement), "{ CONTINUE; }"},
      {Value(Future{one_value}), "<future> { 1 }"},
      {Value(Subquery(std::in_place_index<0>, integer(1))), "(1)"},
      {Value(Subquery(block_form)), "IF true { 1 }"},
      {Value(Subquery(classic)), "IF true THEN 1 ELSE IF false THEN 2 ELSE 3 END"},
      {Value(Subquery(mixed)), "IF true THEN { 1 } ELSE 3 END"},
      {Value(Subquery(blocks_else)), "IF true { 1 } ELSE {}"},
      {Value(Query{Statements({Statement(std::in_place_index<0>, integer(1)), Statement(std::in_place_index<0>, text("x"))})}), "1;\n'x';"},
  });
}

// A statement held in a value is written in its own text, in parentheses.
TEST(ValueText, StatementInsideAValueHasItsText) {
  // The same select is printed on its own and as an array element, since the parentheses must
  // appear at both depths.
  SelectStatement s;
  s.expr.fields = {Field(Field::All{})};
  s.what.values = {Value(Table{"person"})};
  const Value select{Subquery(s)};
  EXPECT_EQ(*to_text(select), "(SELECT * FROM person)");
  EXPECT_EQ(display(select), "(SELECT * FROM person)");
  EXPECT_EQ(*to_text(Value(Array{{integer(1), select}})), "[1, (SELECT * FROM person)]");
}

// Printing follows the nesting of the value, so depth has to be limited before the stack runs out.
// The writer must return an error that names the limit, not crash or cut the text short.
TEST(ValueText, DeepNestingIsRefusedNotOverflowed) {
  auto nest = [](Value inner) {
    Array a;
    a.values.push_back(std::move(inner));  // an initializer list would copy the whole chain
    return Value(std::move(a));
  };
  Value v = integer(1);
  // Goes far beyond the limit of 256, so that unlimited recursion would show up. The chain is also
  // destroyed when the test ends, so the destructor of a value has to cope with this depth too.
  for (int i = 0; i < 100000; ++i) v = nest(std::move(v));
  const auto t = to_text(v);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().limit, "values nested deeper than 256 levels");
  EXPECT_EQ(t.error().message(), "no text form is written for values nested deeper than 256 levels");
  Value shallow = integer(1);
  // 200 levels are below the limit and must still print, which shows that the refusal comes from
  // depth and not from nested arrays as such.
  for (int i = 0; i < 200; ++i) shallow = nest(std::move(shallow));
  EXPECT_TRUE(to_text(shallow).has_value());
}

// The first failed write must end the printing and reach the caller. An array of two values would
// need several writes, so a count of 1 shows that none followed the failure.
TEST(ValueText, RefusingSinkStopsAtOnce) {
  struct Refusing final : TextSink {
    int writes = 0;
    // Counts before refusing, so the failed write is included in the count.
    FmtResult write(std::string_view) override {
      ++writes;
      return std::unexpected(FmtError{});
    }
  } sink;
  // Calls the writer with a formatter over its own sink, because to_text takes just the value and
  // leaves no place for a refusing one.
  Formatter f{sink};
  EXPECT_FALSE(value_display(Value(Array{{integer(1), integer(2)}}), f).has_value());
  EXPECT_EQ(sink.writes, 1);
  EXPECT_EQ(FmtError{}.message(), "a Display implementation returned an error unexpectedly: Error");
}

// Conversion hands back the array when the value is one and does not wrap anything else: the
// integer 1 gives an error, not a list of one. The error quotes the text of the value, so a change
// in printing also changes this message.
TEST(ValueText, ValueIntoArray) {
  auto ok = value_into_array(Value(Array{{integer(1)}}));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->values.size(), 1u);
  auto bad = value_into_array(integer(1));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(), "Cannot convert from '1' to 'Vec<Value>'");
}

TEST(ValueText, TextIsStableAndLeavesTheValueAlone) {
  Object o;
  o.entries.emplace("a", Value(Array{{integer(1), text("x")}}));
  const Value v(o);
  // Copied before the first print, so the last comparison would catch a change made to the value
  // while printing it.
  const Value copy = v;
  EXPECT_EQ(display(v), "{ a: [1, 'x'] }");
  EXPECT_EQ(display(v), display(v));
  EXPECT_EQ(v, copy);
}

}  // namespace engine_sql_text_value_text_test
}  // namespace tolvane::sql

namespace tolvane::sql {
namespace engine_sql_text_value_text_test {

// A scope name follows the identifier rules, so a name with a space comes out in backticks.
TEST(ValueText, BasesAndLists) {
  EXPECT_EQ(display(Base(Base::Root{})), "ROOT");
  EXPECT_EQ(display(Base(Base::Ns{})), "NAMESPACE");
  EXPECT_EQ(display(Base(Base::Db{})), "DATABASE");
  EXPECT_EQ(display(Base(Base::Sc{Ident{"s"}})), "SCOPE s");
  EXPECT_EQ(display(Base(Base::Sc{Ident{"my scope"}})), "SCOPE `my scope`");

  // A list writer with no items writes nothing; with one, no separator.
  std::string out;
  // The sink appends to out, which is never cleared between the calls below, so each expected text
  // includes what was written before it.
  StringSink sink(out);
  Formatter f{sink};
  // Returns the result of the write, which is how a failure on one item can reach the list writer.
  auto each = [](Formatter& g, int i) { return g.write(std::to_string(i)); };
  ASSERT_TRUE(write_joined(f, std::vector<int>{}, ", ", each).has_value());
  EXPECT_EQ(out, "");
  ASSERT_TRUE(write_joined(f, std::vector<int>{7}, ", ", each).has_value());
  EXPECT_EQ(out, "7");
  ASSERT_TRUE(write_joined(f, std::vector<int>{1, 2}, " ELSE ", each).has_value());
  // The leading 7 is left from the call before; this call adds 1 ELSE 2, with the separator
  // between the items and none at either end.
  EXPECT_EQ(out, "71 ELSE 2");
}

}  // namespace engine_sql_text_value_text_test
}  // namespace tolvane::sql
