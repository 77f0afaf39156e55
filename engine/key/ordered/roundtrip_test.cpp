// Every Value variant, and the parts that carry statements, read back as written; and the values a
// key cannot hold unambiguously are refused instead of being written.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/key/ordered/field_writers.h"
#include "engine/key/ordered/datetime_key.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/ast/block.h"
#include "engine/sql/ast/cast.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/ast/entry.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/future.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/model.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/regex_cache.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/subquery.h"

namespace tolvane::key::ordered {
namespace engine_key_ordered_roundtrip_test {

using testing::to_hex;

// Builds sample values, writes them to ordered key bytes and checks what the reader makes of those
// bytes. The small builders feed every_variant, whose list goes through value_ordered_write,
// value_ordered_read and a second write that must give identical bytes. Other tests start from
// hand-made bytes to pin what the readers accept beyond the writer's own spelling. The refusal
// tests cover the two bytes that carry structure, 0x00 after a text and 0x01 after a list, because
// content that looks like either could not be read back.
sql::Value num(std::int64_t i) { return sql::Value(sql::Number{i}); }
sql::Value str(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }
sql::Idiom field(std::string name) { return sql::Idiom{{sql::Part{sql::Part::Field{sql::Ident{std::move(name)}}}}}; }

// Fills many optional clauses so that reading back goes through their present branches and not
// just the absent ones. It is placed inside a block, a subquery and a query below, so the same
// statement is also read from within other values.
sql::SelectStatement select_all_from(std::string table) {
  sql::SelectStatement s;
  s.expr.fields.push_back(sql::Field{sql::Field::All{}});
  s.what.values.push_back(sql::Value(sql::Table{std::move(table)}));
  s.cond = sql::Cond{sql::Value(sql::Expression{sql::Expression::Binary{
      sql::Value(field("age")), sql::Operator{sql::Operator::MoreThan{}}, num(18)}})};
  // The four flags reach the key in this order, one byte each; the first is random and the last is
  // direction.
  s.order = sql::Orders{{sql::Order{field("age"), false, false, true, true}}};
  s.split = sql::Splits{{sql::Split{field("tags")}}};
  s.limit = sql::Limit{num(10)};
  s.version = sql::Version{sql::Datetime{1704164645, 500'000'000}};
  s.timeout = sql::Timeout{sql::Duration{5, 0}};
  s.explain = sql::Explain{true};
  return s;
}

// Needs at least one value for each index below sql::Value::kVariantCount, since the coverage
// check at the end of the first test fails for an index that never appears. A new variant
// therefore needs a sample here.
std::vector<sql::Value> every_variant() {
  sql::Object obj;
  obj.entries.emplace("x", num(1));
  obj.entries.emplace("nested", sql::Value(sql::Array{{str("a"), sql::Value(sql::Array{})}}));
  sql::Graph graph;
  graph.dir = sql::Dir::Out;
  graph.what.tables.push_back(sql::Table{"likes"});
  graph.cond = sql::Cond{sql::Value(true)};
  graph.alias = field("l");
  sql::Idiom path{{sql::Part{sql::Part::All{}}, sql::Part{sql::Part::Index{sql::Number{2.5}}},
                   sql::Part{graph}, sql::Part{sql::Part::Method{"len", {num(1)}}},
                   sql::Part{sql::Part::Where{sql::Value(false)}}, sql::Part{sql::Value(str("v"))}}};
  sql::Block block{{sql::Entry{num(1)}, sql::Entry{sql::SetStatement{"x", num(2)}},
                    sql::Entry{select_all_from("person")}}};
  // The polygon's interior line has a point on purpose: an interior line without points is refused
  // by the writer, as the refusal cases show.
  sql::Geometry collection{sql::geo::Collection{
      {sql::Geometry{sql::geo::Point{-1.5, 2.0}},
       sql::Geometry{sql::geo::Polygon{sql::geo::Line{{{0, 0}, {1, 0}, {1, 1}}}, {sql::geo::Line{{{0.2, 0.2}}}}}},
       sql::Geometry{sql::geo::MultiLine{{sql::geo::Line{{{0, 0}}}, sql::geo::Line{{{5, 5}}}}}}}}};
  sql::Uuid uuid;
  uuid.bytes[0] = 0x01;
  uuid.bytes[15] = 0xFF;
  // A kind made of other kinds, so the reader has to finish an inner table list and then carry on
  // with the outer list. It reaches the key through the Cast sample.
  sql::Kind kind{sql::Kind::Either{{sql::Kind{sql::Kind::Record{{sql::Table{"a"}, sql::Table{"b"}}}},
                                    sql::Kind{sql::Kind::Set{sql::Kind{sql::Kind::Float{}}, std::nullopt}},
                                    sql::Kind{sql::Kind::Geometry{{"point", "polygon"}}}}}};
  auto regex = sql::regex_from_text("a+b");

  std::vector<sql::Value> v;
  v.push_back(sql::Value());
  v.push_back(sql::Value(sql::Value::Null{}));
  v.push_back(sql::Value(true));
  // Integers are stored with the sign bit flipped, so the smallest one becomes eight zero bytes.
  // Those zeros must not be taken for the end of a text.
  v.push_back(num(std::numeric_limits<std::int64_t>::min()));
  v.push_back(sql::Value(sql::Number{-0.0}));
  v.push_back(sql::Value(sql::Number{std::numeric_limits<double>::infinity()}));
  v.push_back(sql::Value(sql::Number{*sql::Decimal::from_str("-12.500")}));
  v.push_back(str("héllo wörld ✓"));
  v.push_back(sql::Value(sql::Duration{UINT64_MAX, 999'999'999}));
  // This lies 732 days before 0001-01-01T00:00:00Z, which puts it before year 0, so the date text
  // has to carry a negative year.
  v.push_back(sql::Value(sql::Datetime{-62198841600, 123}));
  v.push_back(sql::Value(sql::Datetime{253402300800, 0}));  // year 10000 reads back too
  // 1483228799 is 2016-12-31T23:59:59Z. The full extra second in the nanoseconds has to stay there
  // and not roll over into 1483228800.
  v.push_back(sql::Value(sql::Datetime{1483228799, 1'000'000'000}));  // a leap second
  v.push_back(sql::Value(uuid));
  v.push_back(sql::Value(sql::Array{{num(1), str("a"), sql::Value(sql::Array{{num(2)}})}}));
  v.push_back(sql::Value(obj));
  v.push_back(sql::Value(collection));
  // Contains 0x00 and 0x01, the bytes that end texts and lists, to show that raw bytes are not cut
  // short at either.
  v.push_back(sql::Value(sql::Bytes{{0x00, 0x01, 0xFF}}));
  v.push_back(sql::Value(sql::Thing{"person", sql::Id{sql::Array{{num(1), str("x")}}}}));
  v.push_back(sql::Value(sql::Thing{"person", sql::Id{obj}}));
  v.push_back(sql::Value(sql::Thing{"person", sql::Id{sql::Gen::Rand}}));
  v.push_back(sql::Value(sql::Param{sql::Ident{"p"}}));
  v.push_back(sql::Value(path));
  v.push_back(sql::Value(sql::Table{"t"}));
  v.push_back(sql::Value(sql::Mock{sql::Mock::Range{"t", 1, UINT64_MAX}}));
  if (regex) v.push_back(sql::Value(*regex));
  // A backslash before a slash is the pattern's own: it reads back as it was, every time.
  auto slashed = sql::RegexCache::global().get("aa\\\\\x01\\/a");
  // The pattern also has a 0x01 byte in the middle, which a text may hold; that byte is a problem
  // only at the start of a list element.
  if (slashed) v.push_back(sql::Value(*slashed));
  v.push_back(sql::Value(sql::Cast{kind, str("1")}));
  v.push_back(sql::Value(block));
  v.push_back(sql::Value(sql::Range{"t", sql::Bound::Excluded{sql::Id{std::string("a")}},
                                    sql::Bound::Included{sql::Id{std::string("z")}}}));
  v.push_back(sql::Value(sql::Edges{sql::Dir::Both, sql::Thing{"p", sql::Id{std::int64_t{1}}},
                                    sql::Tables{{sql::Table{"e1"}, sql::Table{"e2"}}}}));
  v.push_back(sql::Value(sql::Future{block}));
  v.push_back(sql::Value(sql::Constant::TimeEpoch));
  v.push_back(sql::Value(sql::Function{sql::Function::Normal{"string::len", {str("abc")}}}));
  v.push_back(sql::Value(sql::Function{sql::Function::Script{sql::Script{"return 1;"}, {}}}));
  v.push_back(sql::Value(sql::Subquery{select_all_from("room")}));
  v.push_back(sql::Value(sql::Expression{sql::Expression::Unary{sql::Operator{sql::Operator::Not{}}, sql::Value(true)}}));
  v.push_back(sql::Value(sql::Query{sql::Statements{{sql::Statement{select_all_from("a")},
                                                     sql::Statement{sql::InfoStatement{sql::InfoStatement::Root{}}}}}}));
  v.push_back(sql::Value(sql::Model{"m", "1.0.0", {num(1), num(2)}}));
  return v;
}

TEST(OrderedKeyRoundTrip, EveryVariantReadsBackAsWritten) {
  // Indexed by Value::index(), so the samples may come in any order and a variant may have
  // several.
  std::vector<bool> seen(sql::Value::kVariantCount, false);
  for (const sql::Value& value : every_variant()) {
    seen[value.index()] = true;
    SCOPED_TRACE(value.index());
    KeyBytes bytes;
    ASSERT_TRUE(value_ordered_write(value, bytes).has_value());
    Reader in(bytes);
    auto back = value_ordered_read(in);
    ASSERT_TRUE(back.has_value()) << back.error().to_string() << " in " << to_hex(bytes);
    // A reader that stops early could still return an equal value, so leftover bytes are checked
    // separately.
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(*back, value);
    // Writing the value that was read, not the original, also catches a difference that operator==
    // does not see.
    KeyBytes again;
    ASSERT_TRUE(value_ordered_write(*back, again).has_value());
    EXPECT_EQ(to_hex(again), to_hex(bytes));
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "variant " << i << " not covered";
}

// A value marks its own end, so keys can be built by appending. The text must stop at its NUL and
// the array at its 0x01, or the second read would start at the wrong byte.
TEST(OrderedKeyRoundTrip, ValuesFollowEachOtherInOneKey) {
  KeyBytes bytes;
  const sql::Value a = str("a");
  const sql::Value b(sql::Array{{num(1)}});
  ASSERT_TRUE(value_ordered_write(a, bytes).has_value());
  ASSERT_TRUE(value_ordered_write(b, bytes).has_value());
  Reader in(bytes);
  EXPECT_EQ(*value_ordered_read(in), a);
  EXPECT_EQ(*value_ordered_read(in), b);
  EXPECT_TRUE(in.empty());
}

TEST(OrderedKeyRoundTrip, DurationsAboveASecondOfNanosAreNormalised) {
  const KeyBytes in_bytes = testing::hex("0000000000000005 9502F900");  // 5 s and 2.5e9 ns
  Reader in(in_bytes);
  auto d = duration_ordered_read(in);
  ASSERT_TRUE(d.has_value());
  // 2,500,000,000 ns is two whole seconds plus 500,000,000 ns, so 5 s becomes 7 s.
  EXPECT_EQ(*d, (sql::Duration{7, 500'000'000}));
  // The seconds are already at the 64-bit maximum and the nanoseconds one below a full second, so
  // nothing is carried and nothing overflows.
  const KeyBytes edge_bytes = testing::hex("FFFFFFFFFFFFFFFF 3B9AC9FF");
  Reader edge(edge_bytes);
  EXPECT_EQ(*duration_ordered_read(edge), (sql::Duration{UINT64_MAX, 999'999'999}));
}

TEST(OrderedKeyRoundTrip, ReadsOtherSpellingsOfItsTexts) {
  {
    const KeyBytes in_bytes = testing::cat(testing::text_bytes("15e-1"), testing::hex("00"));
    Reader in(in_bytes);
    auto d = decimal_text_ordered_read(in);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(*d, *sql::Decimal::from_str("1.5"));
  }
  {
    // 05:04:05 at +02:00 is 03:04:05 UTC, which is 1704164645; the offset is applied while reading
    // and is not kept.
    const KeyBytes in_bytes = testing::cat(testing::text_bytes("2024-01-02T05:04:05+02:00"), testing::hex("00"));
    Reader in(in_bytes);
    auto dt = datetime_ordered_read(in);
    ASSERT_TRUE(dt.has_value());
    EXPECT_EQ(*dt, (sql::Datetime{1704164645, 0}));
  }
  {
    const KeyBytes in_bytes = testing::hex("01 02 07");
    Reader in(in_bytes);
    EXPECT_EQ(*flag_ordered_read(in), true);
    EXPECT_EQ(*flag_ordered_read(in), true);
    EXPECT_EQ(*in.read_bool(), true);
  }
  {
    // The NUL is consumed but not returned, which leaves just the byte 63 for the next read.
    const KeyBytes in_bytes = testing::hex("6162 00 63");
    Reader in(in_bytes);
    EXPECT_EQ(*borrowed_text_ordered_read(in), "ab");
    EXPECT_EQ(in.remaining(), 1u);
  }
  {
    // A repeated object key keeps the later value.
    const KeyBytes in_bytes = testing::hex("6100 00000001 6100 00000002 01 01");
    // Reads as key "a" with Null (00000001), key "a" again with a bool (00000002) whose flag is
    // 01, then 01 to close the object.
    Reader in(in_bytes);
    auto o = object_ordered_read(in);
    ASSERT_TRUE(o.has_value());
    ASSERT_EQ(o->entries.size(), 1u);
    EXPECT_EQ(o->entries.at("a"), sql::Value(true));
  }
  {
    // An idiom is a list of parts, so the list end alone is an empty idiom. It is readable on its
    // own but refused as an element of another list.
    const KeyBytes in_bytes = testing::hex("01");
    Reader in(in_bytes);
    auto empty = idiom_ordered_read(in);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->parts.empty());
    EXPECT_TRUE(in.empty());
  }
}

struct Refusal {
  std::string name;
  std::function<EncodeResult<void>(KeyBytes&)> write;
  std::string text;
};

TEST(OrderedKeyRoundTrip, RefusesWhatCouldNotBeReadBack) {
  const std::string nul = "a text in a key contains a NUL byte";
  const std::string ambiguous = "a list element in a key begins with the byte 0x01";
  sql::Object nul_key;
  // The explicit length is needed because building a string from a plain literal would stop at the
  // NUL and leave just "a".
  nul_key.entries.emplace(std::string("a\0b", 3), num(1));
  sql::Object soh_key;
  // The literal is split because "\x01a" would be read as the single hex escape 0x1A.
  soh_key.entries.emplace("\x01" "a", num(1));
  sql::Value deep = num(1);
  // Wraps the number in four more arrays than kMaxNesting, so the depth limit is passed whichever
  // way the innermost value is counted.
  for (std::size_t i = 0; i < kMaxNesting + 4; ++i) deep = sql::Value(sql::Array{{std::move(deep)}});

  const std::vector<Refusal> cases = {
      {"NUL in a text", [](KeyBytes& o) { return value_ordered_write(str(std::string("a\0b", 3)), o); }, nul},
      {"NUL in a table name",
       [](KeyBytes& o) { return thing_ordered_write(sql::Thing{std::string("t\0", 2), sql::Id{std::int64_t{1}}}, o); }, nul},
      {"NUL in a text id",
       [](KeyBytes& o) { return id_ordered_write(sql::Id{std::string("x\0y", 3)}, o); }, nul},
      {"NUL in an object key", [nul_key](KeyBytes& o) { return value_ordered_write(sql::Value(nul_key), o); }, nul},
      {"NUL in a key field", [](KeyBytes& o) { return key_write_str(o, std::string("n\0", 2)); }, nul},
      {"object key beginning with 0x01",
       [soh_key](KeyBytes& o) { return value_ordered_write(sql::Value(soh_key), o); }, ambiguous},
      {"table name beginning with 0x01 in a record kind",
       [](KeyBytes& o) { return kind_ordered_write(sql::Kind{sql::Kind::Record{{sql::Table{"\x01t"}}}}, o); }, ambiguous},
      {"point whose x encodes with a first byte 0x01",
       [](KeyBytes& o) {
         // A negative double is stored with all its bits inverted: -2^1000 is FE 70 followed by
         // zeros, which becomes 01 8F FF and so on. As the first byte of a point in a list it
         // would read as the list end.
         return value_ordered_write(sql::Value(sql::Geometry{sql::geo::Line{{{std::ldexp(-1.0, 1000), 0.0}}}}), o);
       },
       ambiguous},
      {"empty interior line of a polygon",
       [](KeyBytes& o) {
         // A line without points is just its own list end, 0x01, which the list of interior lines
         // would take as its own end.
         return value_ordered_write(
             sql::Value(sql::Geometry{sql::geo::Polygon{sql::geo::Line{{{0, 0}}}, {sql::geo::Line{}}}}), o);
       },
       ambiguous},
      {"empty idiom in a list of idioms",
       [](KeyBytes& o) {
         sql::SelectStatement s;
         s.split = sql::Splits{{sql::Split{sql::Idiom{}}}};
         return value_ordered_write(sql::Value(sql::Subquery{s}), o);
       },
       ambiguous},
      {"nesting deeper than a key holds", [deep](KeyBytes& o) { return value_ordered_write(deep, o); },
       "a value in a key is nested too deeply"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    KeyBytes out;
    auto r = c.write(out);
    // Has to stop the test, because error() may be read only when the write failed.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.text);
  }
}

TEST(OrderedKeyRoundTrip, ElementsThatOnlyLookCloseAreAccepted) {
  // -2^1009 and -2^992 sit just outside the range whose first byte would be 0x01.
  for (double x : {std::ldexp(-1.0, 1009), std::ldexp(-1.0, 992), -1.0}) {
    // Their first bytes are 0x00 for -2^1009, 0x02 for -2^992 and 0x40 for -1, so none can be
    // confused with a list end.
    KeyBytes out;
    EXPECT_TRUE(value_ordered_write(sql::Value(sql::Geometry{sql::geo::Line{{{x, 0.0}}}}), out).has_value()) << x;
  }
  // An empty array inside an array is fine, unlike an empty idiom among idioms, because an array
  // element starts with its four-byte variant index, whose first byte is 0x00.
  KeyBytes out;
  EXPECT_TRUE(value_ordered_write(sql::Value(sql::Array{{sql::Value(sql::Array{})}}), out).has_value());
}

}  // namespace engine_key_ordered_roundtrip_test
}  // namespace tolvane::key::ordered
