// Every value's text reads back as the same value. The reader below tries the value literals the
// grammar has in the order an operand tries them, so a text that could be taken for an earlier
// kind (a quoted text that looks like a datetime, say) is caught here as it would be in a query.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/display_writers.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/datetime.h"
#include "engine/sql/value/mock.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/param.h"
#include "engine/sql/value/range.h"
#include "engine/sql/value/regex.h"
#include "engine/sql/value/strand.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/uuid.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value/geometry.h"
#include "engine/sql/value_ops/object_utils.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/literal_ending.h"
#include "engine/syn/literal/mock_literal.h"
#include "engine/syn/literal/number_literal.h"
#include "engine/syn/literal/range_literal.h"
#include "engine/syn/literal/text_literal.h"
#include "engine/syn/literal/thing_literal.h"
#include "engine/syn/frame/to_end.h"
#include "engine/syn/literal/uuid_literal.h"
#include "engine/util/encoding.h"
#include "testing/random_index_values.h"
#include "testing/random_record_names.h"

namespace tolvane::sql {
namespace engine_sql_text_value_text_roundtrip_test {

using None = arms::value::None;
using Null = arms::value::Null;
using syn::Input;
using syn::Outcome;

template <class T>
Outcome<Value> as_value(Outcome<T> r) {
  if (!r.has_value()) return syn::pass(std::move(r.error()));
  return syn::success(r->rest, Value(std::move(r->value)));
}

// The keyword constants: accepted only where a literal may end.
Outcome<Value> keyword_value(Input in) {
  const std::pair<std::string_view, Value> words[] = {
      {"NONE", Value(None{})}, {"NULL", Value(Null{})}, {"true", Value(true)}, {"false", Value(false)}};
  for (const auto& [word, value] : words) {
    auto r = syn::tag_no_case(in, word);
    if (r.has_value() && syn::keyword_ending(r->rest).has_value()) return syn::success(r->rest, value);
  }
  return syn::plain(in);
}

// The literal alternatives of an operand that exist, in operand order; the first success wins,
// a failure ends the read, and when all miss the last miss is the answer.
Outcome<Value> literal_value(Input in) {
  using Rule = Outcome<Value> (*)(Input);
  const Rule rules[] = {
      keyword_value,
      [](Input i) { return as_value(syn::datetime_literal(i)); },
      [](Input i) { return as_value(syn::duration_literal(i)); },
      [](Input i) { return as_value(syn::uuid_literal(i)); },
      [](Input i) { return as_value(syn::number_literal(i)); },
      [](Input i) { return as_value(syn::param(i)); },
      [](Input i) { return as_value(syn::regex_literal(i)); },
      [](Input i) { return as_value(syn::mock(i)); },
      syn::range_value,
      [](Input i) { return as_value(syn::thing_literal(i)); },
      [](Input i) { return as_value(syn::strand_literal(i)); },
  };
  Outcome<Value> last = syn::plain(in);
  for (const Rule rule : rules) {
    last = rule(in);
    if (last.has_value() || last.error().is_failure()) return last;
  }
  return last;
}

Result<Value> read_back(std::string_view text) {
  return syn::parse_to_end<Value>(text, syn::Leftover::Remaining, literal_value);
}

Value integer(std::int64_t i) { return Value(Number(i)); }
Value text(std::string s) { return Value(Strand{std::move(s)}); }
Value thing(std::string tb, Id id) { return Value(Thing{std::move(tb), std::move(id)}); }

void check_round_trip(const std::vector<Value>& values) {
  for (const auto& v : values) {
    const auto t = to_text(v);
    ASSERT_TRUE(t.has_value()) << t.error().message();
    const auto back = read_back(*t);
    ASSERT_TRUE(back.has_value()) << *t << ": " << back.error().to_string();
    EXPECT_EQ(*back, v) << *t << " read back as " << display(*back);
    // Equality reaches across number kinds and decimal scales; the kind and the text do not.
    EXPECT_EQ(back->index(), v.index()) << *t;
    if (const auto* n = std::get_if<Number>(&v.variant())) {
      EXPECT_EQ(std::get<Number>(back->variant()).index(), n->index()) << *t;
    }
    EXPECT_EQ(display(*back), *t);
  }
}

TEST(ValueTextRoundTrip, Keywords) {
  check_round_trip({Value(None{}), Value(Null{}), Value(true), Value(false)});
}

TEST(ValueTextRoundTrip, Strands) {
  check_round_trip({
      text("hello"),
      text(""),
      text("it's"),
      text("a\\b"),
      text("say \"hi\""),
      text("it's \"x\" \\"),
      text("line\nbreak\ttab\r"),
      text("caf\u00e9 \u27e9 \U0001F600"),
      text("a/b"),
      // Texts that would read back as another kind of value, and near misses that would not.
      text("2024-01-02T03:04:05Z"),
      text("2024-01-02T03:04:05.25+02:00"),
      text("0189d6e3-8eac-703a-9a48-1730aa2d9e85"),
      text("0189D6E3-8EAC-703A-9A48-1730AA2D9E85"),
      text("0189d6e3-8eac-003a-9a48-1730aa2d9e85"),
      text("2024-01-02"),
      text("2024-01-02t03:04:05z"),
      text("2024-01-02 03:04:05Z"),
      text("2024-01-02T03:04:05"),
      text("2024-01-02T03:04:05Z and more"),
      text("person:one"),
      text("person:1"),
      text("person:\u27e8a b\u27e9"),
      text("t:uuid()"),
      text("note: not an id"),
  });
}

// Without its s prefix each of these texts would come back as another kind of value.
TEST(ValueTextRoundTrip, PlainQuotesReadAsOtherKinds) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"'person:one'", Value(Thing{}).index()},
      {"\"person:one\"", Value(Thing{}).index()},
      {"'2024-01-02T03:04:05Z'", Value(Datetime{}).index()},
      {"'0189d6e3-8eac-703a-9a48-1730aa2d9e85'", Value(Uuid{}).index()},
      {"s'person:one'", Value(Strand{}).index()},
  };
  for (const auto& [written, kind] : cases) {
    const auto back = read_back(written);
    ASSERT_TRUE(back.has_value()) << written;
    EXPECT_EQ(back->index(), kind) << written;
  }
}

TEST(ValueTextRoundTrip, Numbers) {
  check_round_trip({
      integer(0),
      integer(-7),
      integer(std::numeric_limits<std::int64_t>::max()),
      integer(std::numeric_limits<std::int64_t>::min()),
      Value(Number(100.0)),
      Value(Number(0.5)),
      Value(Number(0.1)),
      Value(Number(-2.75)),
      Value(Number(-0.0)),
      Value(Number(1e21)),
      Value(Number(std::numeric_limits<double>::max())),
      Value(Number(5e-324)),
      Value(Number(*Decimal::parse("10.00"))),
      Value(Number(*Decimal::parse("-0.001"))),
      Value(Number(*Decimal::parse("12345678901234567890.5"))),
  });
}

TEST(ValueTextRoundTrip, NegativeZeroKeepsItsSign) {
  const auto back = read_back(*to_text(Value(Number(-0.0))));
  ASSERT_TRUE(back.has_value());
  const auto* n = std::get_if<Number>(&back->variant());
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(std::holds_alternative<double>(*n));
  EXPECT_TRUE(std::signbit(std::get<double>(*n)));
}

TEST(ValueTextRoundTrip, DurationsAndDatetimes) {
  check_round_trip({
      Value(Duration{0, 0}),
      Value(Duration{0, 1}),
      Value(Duration{90, 0}),
      Value(Duration{8 * 86'400, 0}),
      Value(Duration{366 * 86'400, 0}),
      Value(Duration{86'400 + 7'200 + 3, 4'005'006}),
      Value(Duration{0, 999'999'999}),
      Value(Duration{std::numeric_limits<std::uint64_t>::max(), 999'999'999}),
      Value(Datetime{0, 0}),
      Value(Datetime{1'704'164'645, 0}),
      Value(Datetime{1'704'164'645, 120'000'000}),
      Value(Datetime{1'704'164'645, 120'300'000}),
      Value(Datetime{1'704'164'645, 1}),
      Value(Datetime{-1, 500'000'000}),
      Value(Datetime{-62'167'219'200, 0}),
      Value(Datetime{253'402'300'799, 999'999'999}),
      Value(Datetime{-62'198'755'200, 0}),
  });
}

TEST(ValueTextRoundTrip, Uuids) {
  check_round_trip({
      Value(Uuid{}),  // the nil uuid
      Value(Uuid{{0x01, 0x89, 0xd6, 0xe3, 0x8e, 0xac, 0x70, 0x3a, 0x9a, 0x48, 0x17, 0x30, 0xaa, 0x2d,
                  0x9e, 0x85}}),
      Value(Uuid{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x8f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                  0xff, 0xff}}),
  });
}

// The composite values read through the whole operand grammar.
Result<Value> read_operand(std::string_view text) {
  return syn::parse_to_end<Value>(text, syn::Leftover::Remaining, syn::binary_expression);
}

// A value as a statement computes it, for the one expression the text writers write in a value:
// the <uuid> cast of a text, which a query turns into that uuid.
Value settled(const Value& v);
Id settled(const Id& id) {
  if (const auto* a = std::get_if<Array>(&id)) return Id(std::get<Array>(settled(Value(*a)).variant()));
  if (const auto* o = std::get_if<Object>(&id)) return Id(std::get<Object>(settled(Value(*o)).variant()));
  return id;
}
Bound settled(const Bound& b) {
  if (const auto* in = std::get_if<Bound::Included>(&b)) return Bound(Bound::Included{settled(in->id)});
  if (const auto* ex = std::get_if<Bound::Excluded>(&b)) return Bound(Bound::Excluded{settled(ex->id)});
  return b;
}
// The calls a value without a literal is written as, computed as a query would: the object made
// from its entries, the record id of an object id made from its table and that object, the bytes
// decoded from their Base64 text.
std::optional<Value> computed_call(const Function::Normal& call) {
  if (call.name == "encoding::base64::decode" && call.args.size() == 1) {
    const auto* text = std::get_if<Strand>(&call.args[0].variant());
    if (text == nullptr) return std::nullopt;
    auto bytes = util::base64_decode(text->value, util::Base64::StandardNoPad);
    if (!bytes) return std::nullopt;
    return Value(Bytes{std::move(*bytes)});
  }
  if (call.name == "object::from_entries" && call.args.size() == 1) {
    const auto* entries = std::get_if<Array>(&call.args[0].variant());
    if (entries == nullptr) return std::nullopt;
    Object out;
    for (const Value& e : entries->values) {
      const auto* pair = std::get_if<Array>(&e.variant());
      if (pair == nullptr || pair->values.size() != 2) return std::nullopt;
      const auto* key = std::get_if<Strand>(&pair->values[0].variant());
      if (key == nullptr) return std::nullopt;
      out.entries.insert_or_assign(key->value, settled(pair->values[1]));
    }
    return Value(std::move(out));
  }
  if (call.name == "type::thing" && call.args.size() == 2) {
    const auto* tb = std::get_if<Strand>(&call.args[0].variant());
    const Value id = settled(call.args[1]);
    const auto* object = std::get_if<Object>(&id.variant());
    if (tb == nullptr || object == nullptr) return std::nullopt;
    return Value(Thing{tb->value, Id(*object)});
  }
  return std::nullopt;
}

Value settled(const Value& v) {
  if (const auto* fn = std::get_if<Box<Function>>(&v.variant())) {
    if (const auto* call = std::get_if<Function::Normal>(&**fn)) {
      if (std::optional<Value> computed = computed_call(*call)) return std::move(*computed);
    }
    return v;
  }
  if (const auto* c = std::get_if<Box<Cast>>(&v.variant())) {
    const auto* from = std::get_if<Strand>(&(*c)->value.variant());
    if (std::holds_alternative<Kind::Uuid>((*c)->kind) && from != nullptr) {
      if (auto u = uuid_from_text(from->value)) return Value(*u);
    }
    return v;
  }
  if (const auto* a = std::get_if<Array>(&v.variant())) {
    Array out;
    for (const Value& e : a->values) out.values.push_back(settled(e));
    return Value(std::move(out));
  }
  if (const auto* o = std::get_if<Object>(&v.variant())) {
    Object out;
    for (const auto& [k, e] : o->entries) out.entries.insert_or_assign(k, settled(e));
    return Value(std::move(out));
  }
  if (const auto* t = std::get_if<Thing>(&v.variant())) return Value(Thing{t->tb, settled(t->id)});
  if (const auto* r = std::get_if<Box<Range>>(&v.variant())) {
    return Value(Range{(*r)->tb, settled((*r)->beg), settled((*r)->end)});
  }
  return v;
}

Uuid uuid_of_version(unsigned version) {
  return Uuid{{0x01, 0x89, 0xd6, 0xe3, 0x8e, 0xac, static_cast<std::uint8_t>(version << 4 | 0x0a), 0x3a, 0x9a,
               0x48, 0x17, 0x30, 0xaa, 0x2d, 0x9e, 0x85}};
}

// Every uuid the store can hold reads back as itself: the versions the uuid literal takes as that
// literal, the others (0, 9 to f) as the cast of their text, which a query computes back to the
// same bytes, also where the uuid sits in a record id.
TEST(ValueTextRoundTrip, UuidsOfEveryVersion) {
  std::vector<Value> values = {Value(Uuid{})};
  for (unsigned version = 0; version < 16; ++version) values.push_back(Value(uuid_of_version(version)));
  Uuid all_ones;
  all_ones.bytes.fill(0xff);
  values.push_back(Value(all_ones));
  values.push_back(thing("t", Id(Array{{Value(uuid_of_version(0)), Value(uuid_of_version(4))}})));
  Object key;
  key.entries.insert_or_assign("u", Value(uuid_of_version(0xc)));
  values.push_back(thing("t", Id(key)));
  values.push_back(Value(Array{{Value(uuid_of_version(9)), Value(key)}}));
  for (const Value& v : values) {
    const auto t = to_text(v);
    ASSERT_TRUE(t.has_value());
    const auto back = read_operand(*t);
    ASSERT_TRUE(back.has_value()) << *t << ": " << back.error().to_string();
    EXPECT_EQ(settled(*back), v) << *t << " read back as " << display(*back);
    EXPECT_EQ(display(*back), *t);
  }
  EXPECT_EQ(*to_text(Value(uuid_of_version(9))), "<uuid> '0189d6e3-8eac-9a3a-9a48-1730aa2d9e85'");
  EXPECT_EQ(*to_text(Value(uuid_of_version(7))), "'0189d6e3-8eac-7a3a-9a48-1730aa2d9e85'");
}

// Object keys of every quote read back, also as the keys of a record id: a key holding both
// quotes has no quoted form (quoted keys take no escapes), so its object is written as the call
// that makes it from its entries (and a record id of such an object as type::thing).
TEST(ValueTextRoundTrip, ObjectKeysOfEveryQuote) {
  const std::string keys[] = {"it's \"q\"", "'\"", "\"'", "a'b\"c\\", "'\"\\", "`'\"`", "\\`'\"\n\t\x01\u27e9",
                              "it's", "q\"t", "a\\", "\\\"", "\\'", "", "`", "a b"};
  for (const std::string& k : keys) {
    Object o;
    o.entries.insert_or_assign(k, integer(1));
    o.entries.insert_or_assign("x", text(k));
    for (const Value& v : {Value(o), thing("t", Id(o)), Value(Array{{Value(o)}})}) {
      const auto t = to_text(v);
      ASSERT_TRUE(t.has_value());
      const auto back = read_operand(*t);
      ASSERT_TRUE(back.has_value()) << *t << ": " << back.error().to_string();
      EXPECT_EQ(settled(*back), v) << *t << " read back as " << display(*back);
      EXPECT_EQ(display(*back), *t);
    }
  }
}

TEST(ValueTextRoundTrip, RecordIdsRangesMocksParams) {
  check_round_trip({
      thing("person", Id(std::int64_t{1})),
      thing("person", Id(std::int64_t{-5})),
      thing("person", Id(std::numeric_limits<std::int64_t>::min())),
      thing("person", Id(std::string("alpha"))),
      thing("person", Id(std::string("123"))),
      thing("person", Id(std::string("a b"))),
      thing("person", Id(std::string("a`b"))),
      thing("person", Id(std::string("\u27e8x"))),
      // Names holding the closing bracket, a backslash, or nothing at all.
      thing("person", Id(std::string("a\u27e9b"))),
      thing("person", Id(std::string("\u27e9"))),
      thing("person", Id(std::string("a\\\u27e9b"))),
      thing("person", Id(std::string("a\\b"))),
      thing("person", Id(std::string(""))),
      // Names that end in a backslash, which the angle brackets cannot hold.
      thing("person", Id(std::string("a\\"))),
      thing("person", Id(std::string("\\"))),
      thing("person", Id(std::string("a\\\\"))),
      thing("person", Id(std::string("\u27e9\\"))),
      thing("person", Id(std::string("a`b\\"))),
      thing("t\\", Id(std::string("x"))),
      thing("t\\", Id(std::string("x\\"))),
      Value(Range{"t\\", Bound(Bound::Included{Id(std::string("a\\"))}), Bound(Bound::Excluded{Id(std::string("\\"))})}),
      // Quotes, brackets, control characters and other scripts in names.
      thing("person", Id(std::string("it's \"x\""))),
      thing("person", Id(std::string("\u27e8a\u27e9"))),
      thing("person", Id(std::string("line\nbreak\ttab\r\x01\x7f"))),
      thing("caf\u00e9", Id(std::string("\U0001F600"))),
      thing("person", Id(std::string("-x"))),
      thing("person", Id(std::string("+x"))),
      thing("person", Id(std::string("1.5"))),
      thing("person", Id(std::string("-1"))),
      thing("", Id(std::int64_t{1})),
      thing("a\u27e9b", Id(std::string("x"))),
      thing("my-table", Id(std::string("x y"))),
      thing("my-table", Id(std::int64_t{1})),
      thing("123", Id(std::string("x"))),
      thing("t", Id(Gen::Rand)),
      thing("t", Id(Gen::Ulid)),
      thing("t", Id(Gen::Uuid)),
      Value(Range{"person", Bound(Bound::Included{Id(std::int64_t{1})}), Bound(Bound::Included{Id(std::int64_t{5})})}),
      Value(Range{"person", Bound(Bound::Unbounded{}), Bound(Bound::Excluded{Id(std::int64_t{5})})}),
      Value(Range{"person", Bound(Bound::Excluded{Id(std::string("a"))}), Bound(Bound::Unbounded{})}),
      Value(Range{"person", Bound(Bound::Unbounded{}), Bound(Bound::Unbounded{})}),
      Value(Range{"person", Bound(Bound::Included{Id(std::int64_t{-3})}), Bound(Bound::Excluded{Id(std::string("z"))})}),
      Value(Range{"person", Bound(Bound::Included{Id(std::string("a b"))}), Bound(Bound::Unbounded{})}),
      // Every pair of bound kinds, and names that need their brackets.
      Value(Range{"person", Bound(Bound::Included{Id(std::int64_t{1})}), Bound(Bound::Unbounded{})}),
      Value(Range{"person", Bound(Bound::Excluded{Id(std::int64_t{1})}), Bound(Bound::Included{Id(std::int64_t{5})})}),
      Value(Range{"person", Bound(Bound::Excluded{Id(std::int64_t{1})}), Bound(Bound::Excluded{Id(std::int64_t{5})})}),
      Value(Range{"person", Bound(Bound::Unbounded{}), Bound(Bound::Included{Id(std::int64_t{5})})}),
      Value(Range{"my-table", Bound(Bound::Included{Id(std::int64_t{1})}), Bound(Bound::Excluded{Id(std::int64_t{5})})}),
      Value(Range{"person", Bound(Bound::Included{Id(std::string("a\u27e9"))}), Bound(Bound::Included{Id(std::string(""))})}),
      Value(Range{"person", Bound(Bound::Included{Id(Array{{integer(1), text("x")}})}),
                  Bound(Bound::Excluded{Id(Array{{integer(2)}})})}),
      Value(Mock(Mock::Count{"t", 10})),
      Value(Mock(Mock::Range{"my-t", 1, 5})),
      Value(*Regex::compile("a.*b")),
      Value(*Regex::compile("^\\d+[a-z]\\.$")),
      Value(*Regex::compile("a/b")),
      Value(*Regex::compile("^/path/[^/]+$")),
      Value(*Regex::compile("a\\\\/b")),  // an escaped backslash, then a slash
      Value(Param{Ident{""}}),
      Value(Param{Ident{"a\\b"}}),
      Value(Param{Ident{"a`b"}}),
      Value(Param{Ident{"p"}}),
      Value(Param{Ident{"a b"}}),
      Value(Param{Ident{"123"}}),
  });
}

// Each text is read, displayed, and the display read again, which must give the same value and
// the same text.

TEST(ValueTextRoundTrip, CompositeValues) {
  const char* const sources[] = {
      // arrays and objects, nested, with keys that need quotes
      "[]", "[1, 'a', [2, [3]], { b: NONE }]", "{}", "{ a: 1, \"b c\": [true], \"\": 2 }",
      "{ \"back\\\\slash\": 1, 'q\"t': { x: 1.5f }, \"it's\": 2 }",
      // geometries of every shape
      "(1.5, -2)",
      "{ type: 'LineString', coordinates: [[0, 0], [1, 1]] }",
      "{ type: 'Polygon', coordinates: [[[0, 0], [4, 0], [4, 4], [0, 0]]] }",
      "{ type: 'MultiPoint', coordinates: [[0, 0], [1, 2]] }",
      "{ type: 'MultiLineString', coordinates: [[[0, 0], [1, 1]], [[2, 2], [3, 3]]] }",
      "{ type: 'MultiPolygon', coordinates: [[[[0, 0], [1, 0], [1, 1], [0, 0]]]] }",
      "{ type: 'GeometryCollection', geometries: [{ type: 'Point', coordinates: [1, 2] }] }",
      // idioms
      "a.b[0].c", "a[*].b", "a[$].b", "a[WHERE b > 1]", "a->edge->person", "$param.field", "`a-b`.`c d`",
      // record ids of every id form, ranges, futures and casts
      "person:1", "person:alpha", "person:\u27e8a\\\u27e9b\u27e9", "person:[1, 'a']", "person:{ a: 1 }",
      "person:rand()", "person:ulid()", "person:uuid()", "person:1..=5", "person:1>..5", "person:..",
      "<future> { 1 + 2 }", "<int> '1'", "<array<string, 2>> []", "<option<record<person | place>>> NONE",
      "<set<number>> [1]", "<geometry<point | polygon>> (1, 2)",
      // the scalars among them
      "[u'00000000-0000-0000-0000-000000000000', d'2016-12-31T23:59:60Z', 1dec, 1.5f, /a\\/b/]",
      // the calls that write keys of both quotes, and the cast that writes a uuid of another version
      "object::from_entries([[\"it's \\\"q\\\"\", 1], ['a`b\\\\', type::thing('t', object::from_entries([[\"'\\\"\", 2]]))]])",
      "<uuid> '0189d6e3-8eac-003a-9a48-1730aa2d9e85'",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    const auto first = read_operand(source);
    ASSERT_TRUE(first.has_value()) << first.error().to_string();
    const auto t = to_text(*first);
    ASSERT_TRUE(t.has_value()) << t.error().message();
    const auto back = read_operand(*t);
    ASSERT_TRUE(back.has_value()) << *t << ": " << back.error().to_string();
    EXPECT_EQ(*back, *first) << *t << " read back as " << display(*back);
    EXPECT_EQ(display(*back), *t);
  }
}

// Byte strings of every length read back whole through the operand grammar, however large, as the
// decoder call that computes to them.
TEST(ValueTextRoundTrip, ByteStrings) {
  std::mt19937_64 rng(7);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{255},
                                 (std::size_t{1} << 20) + 5}) {
    Bytes b;
    for (std::size_t i = 0; i < size; ++i) b.bytes.push_back(static_cast<std::uint8_t>(rng()));
    const Value v(std::move(b));
    const auto t = to_text(v);
    ASSERT_TRUE(t.has_value());
    const auto back = read_operand(*t);
    ASSERT_TRUE(back.has_value()) << size << ": " << back.error().to_string();
    EXPECT_EQ(settled(*back), v) << size;
  }
}

// Random values whose texts hold random names (testing/random_record_names.h): tables, record
// ids of every kind, ranges, parameters, object keys, texts and uuids of every version.
class RandomNames {
 public:
  explicit RandomNames(std::uint64_t seed) : names_(seed) {}

  Value scalar() {
    switch (names_.below(5)) {
      case 0: return integer(names_.integer());
      case 1: return text(names_.name());
      case 2: return thing(names_.name(), plain_id());
      case 3: return Value(names_.uuid());
      default: return Value(names_.below(2) == 0);
    }
  }
  Value value() {
    switch (names_.below(5)) {
      case 0: return thing(names_.name(), names_.id([this] { return scalar(); }));
      case 1: return Value(Range{names_.name(), bound(), bound()});
      case 2: return Value(Param{Ident{names_.name()}});
      case 3: {
        Object o;
        for (std::size_t n = names_.below(4); n > 0; --n) o.entries.insert_or_assign(names_.key(), scalar());
        return Value(std::move(o));
      }
      default: return text(names_.name());
    }
  }

 private:
  // An id with no nested list or object, so that values stay shallow.
  Id plain_id() { return names_.below(2) == 0 ? Id(names_.name()) : Id(names_.integer()); }
  Bound bound() {
    switch (names_.below(3)) {
      case 0: return Bound(Bound::Unbounded{});
      case 1: return Bound(Bound::Included{range_id()});
      default: return Bound(Bound::Excluded{range_id()});
    }
  }
  // A range's bound has no computed form, so no object key of it holds both quotes.
  Id range_id() {
    for (;;) {
      Id id = names_.id([this] { return scalar(); });
      const auto* o = std::get_if<Object>(&id);
      if (o == nullptr || !display_detail::holds_both_quotes_key(*o)) return id;
    }
  }
  test::RandomRecordNames names_;
};

TEST(ValueTextRoundTrip, RandomNamesReadBack) {
  for (const std::uint64_t seed : test::index_property_seeds(120, 4)) {
    RandomNames draw(seed);
    for (int i = 0; i < 500; ++i) {
      const Value v = draw.value();
      const auto t = to_text(v);
      ASSERT_TRUE(t.has_value()) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it)";
      const auto back = read_operand(*t);
      ASSERT_TRUE(back.has_value()) << *t << ": " << back.error().to_string() << "\nseed " << seed
                                    << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it)";
      ASSERT_EQ(settled(*back), v) << *t << " read back as " << display(*back) << "\nseed " << seed
                          << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it)";
    }
  }
}

}  // namespace engine_sql_text_value_text_roundtrip_test
}  // namespace tolvane::sql
