// The byte layouts of the stored forms, as one table of cases: every case writes something and
// compares the bytes; every case that has a reader also reads the bytes back to the same thing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/sql/ast/cast.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/stored/fixed.h"
#include "engine/sql/stored/lists.h"
#include "engine/sql/stored/record_bytes.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/test_support.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/stored/varint.h"
#include "engine/sql/value/value.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_stored_vectors_test {

// Asked here first, where the answer is plain: clang otherwise first meets this question inside a
// tuple holding a Value, where it is asked while the answer is being worked out.
static_assert(std::is_constructible_v<Value, Value>);

using testing::Bytes8;
using testing::cat;
using testing::hex;

// Takes the byte first and the count second, the reverse of the vector constructor it calls. The
// round brackets matter: braces would ask for a list holding the two numbers.
Bytes8 repeat(std::uint8_t b, std::size_t n) { return Bytes8(n, b); }

// Repeats a whole encoded element, so that a row can spell out a long list: times(hex("01 00"),
// 250) is 500 bytes, 250 None values. With n zero the result is empty.
Bytes8 times(const Bytes8& part, std::size_t n) {
  Bytes8 out;
  for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Going through Number with a 64-bit integer selects its Int form. integer(5) is stored as 01 03
// 01 00 0A: value revision, variant 03 for Number, number revision, 00 for Int, and 5 in zig-zag
// as 10.
Value integer(std::int64_t i) { return Value(Number(i)); }
Value text(std::string s) { return Value(Strand{std::move(s)}); }

// Writes `x`, and reads the bytes back to an equal value that used every byte.
template <class T>
std::function<Bytes8()> stored(T x) {
  // T picks the layout as well as the reader: Strand{"ab"} gives 01 02 61 62, while the same text
  // as a Value gets 01 04 in front.
  return [x = std::move(x)]() {
    Bytes8 out;
    auto written = stored_write(x, out);
    EXPECT_TRUE(written.has_value());
    StoredReader in(out);
    // T has to be named, since the bytes don't tell the type: Strand, Ident and Table holding ab
    // all store 01 02 61 62.
    auto back = stored_read<T>(in);
    EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().to_string());
    if (back) {
      EXPECT_TRUE(*back == x);
    }
    // A leftover byte means that writer and reader disagree on the length even though the values
    // came out equal.
    EXPECT_TRUE(in.empty());
    return out;
  };
}

// For rows that call a particular writer directly; nothing is read back, so the literal bytes are
// the only check.
std::function<Bytes8()> written(std::function<void(StoredBytes&)> write) {
  return [write = std::move(write)]() {
    Bytes8 out;
    // The buffer starts empty. Some callbacks append to it, others assign the whole of it, as the
    // thing_key_bytes rows do. Where a row casts the writer's result to void, a failed write shows
    // up as a byte mismatch.
    write(out);
    return out;
  };
}

struct Case {
  std::string name;
  std::function<Bytes8()> make;
  Bytes8 expected;
};

// Wrapped as a Value, a record id gets 01 0C in front; the thing_key_bytes row for person:1 has
// the same bytes without these two.
Value thing(std::string tb, Id id) { return Value(Thing{std::move(tb), std::move(id)}); }

TEST(StoredVectors, Table) {
  // The cast comes before the shift because shifting a 64-bit number by 64 is undefined. This is
  // the smallest value that needs the 16-byte form.
  const u128 two_64 = static_cast<u128>(1) << 64;
  // b is inserted first, yet the expected bytes begin with a: entries are stored in key order, so
  // the order in which an object was built doesn't reach the bytes.
  Object ba;
  ba.entries.insert_or_assign("b", integer(1));
  ba.entries.insert_or_assign("a", integer(2));
  // Stored as 01 01 01 61 01 01: object revision, one entry, key length and letter, then a Null
  // value. The key is bare text with no revision of its own.
  Object one_a;
  one_a.entries.insert_or_assign("a", Value(Value::Null{}));
  // 250 and 251 entries sit on either side of the point where the count grows from one byte to
  // three, FA against FB FB 00. At two bytes per None the lists come to 501 and 505 bytes.
  std::vector<Value> list250(250, Value(Value::None{}));
  std::vector<Value> list251(251, Value(Value::None{}));
  // A kind contains a kind, hence the Box. The size is optional and takes a marker: 01 13 for the
  // array, 01 0C for the string inside, 01 03 for a present size of 3.
  Kind array_of_string = Kind::Array{Box<Kind>(Kind(Kind::String{})), 3};
  Kind record_ab = Kind::Record{{Table{"a"}, Table{"b"}}};
  Uuid uuid;
  // Sixteen different bytes, so a swapped or reversed order shows. They are stored with no length
  // in front, as the width is fixed.
  for (std::uint8_t i = 0; i < 16; ++i) uuid.bytes[i] = i;
  // A bound starts with a tag: 01 for included and 02 for excluded are followed by an Id, 00 for
  // unbounded by nothing. Here the tail is 01 01 00 02 00: included, the id 1, unbounded.
  Range range{"t", Bound::Included{Id(std::int64_t{1})}, Bound::Unbounded{}};
  // The target kind is stored before the value: 01 12 01, then 01 08 for int, then 01 03 01 00 02
  // for the number 1.
  Cast cast{Kind(Kind::Int{}), integer(1)};
  // A decimal takes 16 bytes after its tag: four of flags, with the scale in the third and the
  // sign in the top bit of the fourth, then the digits as a 12-byte integer, lowest byte first.
  // 1.5 is 15 at scale 1, so the third byte is 01 and the fifth 0F; -0.01 has 02, 80 and 01 in the
  // third to fifth.
  Decimal one_and_half = *Decimal::from_str("1.5");
  // This and two_64 are captured by reference in rows of the table, so they must outlive the loop
  // that calls the closures.
  Thing person{"person", Id(std::int64_t{1})};

  // An unsigned number up to 250 is its own byte. FB, FC, FD and FE announce 2, 4, 8 and 16 bytes,
  // lowest first, and the narrowest form is written: 251 is FB FB 00, 65536 is FC 00 00 01 00.
  // Zig-zag first maps a signed n to 2n, or to -2n-1 when negative, so 125 becomes 250 and fits
  // one byte while -126 becomes 251 and needs three.
  const std::vector<Case> cases = {
      // varints at every width boundary
      {"varint 0", written([](auto& o) { varint_write(0, o); }), hex("00")},
      {"varint 250", written([](auto& o) { varint_write(250, o); }), hex("FA")},
      {"varint 251", written([](auto& o) { varint_write(251, o); }), hex("FB FB 00")},
      {"varint 65535", written([](auto& o) { varint_write(65535, o); }), hex("FB FF FF")},
      {"varint 65536", written([](auto& o) { varint_write(65536, o); }), hex("FC 00 00 01 00")},
      {"varint 2^32-1", written([](auto& o) { varint_write(4294967295u, o); }), hex("FC FF FF FF FF")},
      {"varint 2^32", written([](auto& o) { varint_write(4294967296u, o); }), hex("FD 00 00 00 00 01 00 00 00")},
      {"varint 2^64-1", written([](auto& o) { varint_write(UINT64_MAX, o); }), cat({hex("FD"), repeat(0xFF, 8)})},
      {"varint128 250", written([](auto& o) { varint128_write(250, o); }), hex("FA")},
      {"varint128 2^64-1", written([](auto& o) { varint128_write(UINT64_MAX, o); }),
       cat({hex("FD"), repeat(0xFF, 8)})},
      {"varint128 2^64", written([&](auto& o) { varint128_write(two_64, o); }),
       hex("FE 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00")},
      {"varint128 max", written([](auto& o) { varint128_write(~u128{0}, o); }), cat({hex("FE"), repeat(0xFF, 16)})},
      // zig-zag
      {"i64 0", stored(std::int64_t{0}), hex("00")},
      {"i64 -1", written([](auto& o) { zigzag_write(-1, o); }), hex("01")},
      {"i64 1", written([](auto& o) { zigzag_write(1, o); }), hex("02")},
      {"i64 -2", written([](auto& o) { zigzag_write(-2, o); }), hex("03")},
      {"i64 -64", written([](auto& o) { zigzag_write(-64, o); }), hex("7F")},
      {"i64 125", written([](auto& o) { zigzag_write(125, o); }), hex("FA")},
      {"i64 -126", written([](auto& o) { zigzag_write(-126, o); }), hex("FB FB 00")},
      {"i64 200", written([](auto& o) { zigzag_write(200, o); }), hex("FB 90 01")},
      {"i64 min", written([](auto& o) { zigzag_write(INT64_MIN, o); }), cat({hex("FD"), repeat(0xFF, 8)})},
      {"i64 max", written([](auto& o) { zigzag_write(INT64_MAX, o); }), cat({hex("FD FE"), repeat(0xFF, 7)})},
      // floats and numbers
      {"Number Int 5", stored(Number(std::int64_t{5})), hex("01 00 0A")},
      {"Number Int -3", stored(Number(std::int64_t{-3})), hex("01 00 05")},
      {"Number Float 1.0", stored(Number(1.0)), hex("01 01 00 00 00 00 00 00 F0 3F")},
      {"Number Decimal 1.5", stored(Number(one_and_half)),
       hex("01 02 00 00 01 00 0F 00 00 00 00 00 00 00 00 00 00 00")},
      {"Number Decimal -0.01", stored(Number(*Decimal::from_str("-0.01"))),
       hex("01 02 00 00 02 80 01 00 00 00 00 00 00 00 00 00 00 00")},
      // texts
      {"text empty", stored(std::string()), hex("00")},
      {"Strand ab", stored(Strand{"ab"}), hex("01 02 61 62")},
      {"Ident ab", stored(Ident{"ab"}), hex("01 02 61 62")},
      {"Table ab", stored(Table{"ab"}), hex("01 02 61 62")},
      {"Strand of 250", stored(Strand{std::string(250, 'x')}), cat({hex("01 FA"), repeat('x', 250)})},
      {"Value Strand of 300", stored(text(std::string(300, 'y'))), cat({hex("01 04 01 FB 2C 01"), repeat('y', 300)})},
      {"Strand multi-byte", stored(Strand{"\xC3\xA9"}), hex("01 02 C3 A9")},
      // options
      {"option u8 absent", stored(std::optional<std::uint8_t>()), hex("00")},
      {"option u8 7", stored(std::optional<std::uint8_t>(7)), hex("01 07")},
      {"option u32 max", stored(std::optional<std::uint32_t>(4294967295u)), hex("01 FC FF FF FF FF")},
      {"option Strand", written([](auto& o) { (void)option_revisioned_write(std::optional<Strand>(Strand{"c"}), o); }),
       hex("01 01 01 63")},
      {"Operator Matches absent", stored(Operator(Operator::Matches{})), hex("01 17 00")},
      {"Operator Matches 7", stored(Operator(Operator::Matches{7})), hex("01 17 01 07")},
      {"Operator Knn 3 Euclidean", stored(Operator(Operator::Knn{3, Distance(Distance::Euclidean{})})),
       hex("01 28 03 01 01 02")},
      {"Operator Knn 3 without distance", stored(Operator(Operator::Knn{3, std::nullopt})), hex("01 28 03 00")},
      // lists
      {"list empty", stored(std::vector<Value>()), hex("00")},
      {"list of 250", stored(list250), cat({hex("FA"), times(hex("01 00"), 250)})},
      {"list of 251", stored(list251), cat({hex("FB FB 00"), times(hex("01 00"), 251)})},
      {"assignment list", written([](auto& o) {
         AssignmentList list;
         // An entry is target, operator and value. The list has a count but no revision: 01, then
         // the seven bytes of the idiom, 01 0E for Equal, and the five bytes of integer(1).
         list.emplace_back(Idiom(std::vector<Part>{Part(Part::Field{Ident{"a"}})}), Operator(Operator::Equal{}), integer(1));
         (void)assignment_list_revisioned_write(list, o);
       }),
       hex("01  01 01 01 04 01 01 61  01 0E  01 03 01 00 02")},
      {"line strings", written([](auto& o) {
         // One line of one point. Neither the list nor the line writes a revision: 01 and 01 are
         // the counts, followed by the two coordinates as 8-byte doubles, lowest byte first.
         line_strings_write({geo::Line{{geo::Point{1, 2}}}}, o);
       }),
       hex("01 01 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40")},
      // objects and arrays
      {"Object empty", stored(Object{}), hex("01 00")},
      {"Object a", stored(one_a), hex("01 01 01 61 01 01")},
      {"Object b, a stores a first", stored(ba), hex("01 02 01 61 01 03 01 00 04 01 62 01 03 01 00 02")},
      {"Value Object empty", stored(Value(Object{})), hex("01 09 01 00")},
      {"Array empty", stored(Array{}), hex("01 00")},
      {"Value Array of two", stored(Value(Array{{Value(true), Value(Value::Null{})}})), hex("01 08 01 02 01 02 01 01 01")},
      // durations and instants
      {"Duration 90s 5ns", stored(Duration{90, 5}), hex("01 5A 05")},
      {"Datetime 1970-01-01T00:00:01Z", stored(Datetime{1, 0}), hex("01 02 00")},
      {"Datetime before 1970", stored(Datetime{-1, 500}), hex("01 01 FB F4 01")},
      {"Datetime leap second", stored(Datetime{59, 1'000'000'000}), hex("01 76 FC 00 CA 9A 3B")},
      // Values
      {"None", stored(Value()), hex("01 00")},
      {"Null", stored(Value(Value::Null{})), hex("01 01")},
      {"false", stored(Value(false)), hex("01 02 00")},
      {"true", stored(Value(true)), hex("01 02 01")},
      {"Int 5", stored(integer(5)), hex("01 03 01 00 0A")},
      {"Int -1", stored(integer(-1)), hex("01 03 01 00 01")},
      {"Float 1.5", stored(Value(Number(1.5))), hex("01 03 01 01 00 00 00 00 00 00 F8 3F")},
      {"Uuid", stored(Value(uuid)), cat({hex("01 07 01"), hex("000102030405060708090A0B0C0D0E0F")})},
      {"Bytes ab", stored(Value(sql::Bytes{{0x61, 0x62}})), hex("01 0B 01 02 61 62")},
      {"Geometry point", stored(Value(Geometry(geo::Point{1, 2}))),
       hex("01 0A 01 00 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40")},
      {"Geometry empty line", stored(Geometry(geo::Line{})), hex("01 01 00")},
      {"Geometry empty collection", stored(Geometry(geo::Collection{})), hex("01 06 00")},
      {"Geometry polygon without holes", stored(Geometry(geo::Polygon{geo::Line{{geo::Point{1, 2}}}, {}})),
       hex("01 02 01 000000000000F03F 0000000000000040 00")},
      {"Geometry multiline", stored(Geometry(geo::MultiLine{{geo::Line{}, geo::Line{{geo::Point{0, 1}}}}})),
       hex("01 04 02 00 01 0000000000000000 000000000000F03F")},
      {"Geometry collection", stored(Geometry(geo::Collection{{Geometry(geo::MultiPoint{})}})), hex("01 06 01 01 03 00")},
      {"Thing person:1", stored(thing("person", Id(std::int64_t{1}))), hex("01 0C 01 06 70 65 72 73 6F 6E 01 00 02")},
      {"Param a", stored(Value(Param{Ident{"a"}})), hex("01 0D 01 01 01 61")},
      {"Table value", stored(Value(Table{"t"})), hex("01 0F 01 01 74")},
      {"Mock Range t 1..3", stored(Mock(Mock::Range{"t", 1, 3})), hex("01 01 01 74 01 03")},
      {"Regex a.c", written([](auto& o) { (void)stored_write(Value(*Regex::compile("a.c")), o); }),
       hex("01 11 01 03 61 2E 63")},
      {"Cast <int> 1", stored(Value(cast)), hex("01 12 01 01 08 01 03 01 00 02")},
      {"Range t:1..", stored(Value(range)), hex("01 14 01 01 74 01 01 00 02 00")},
      {"Range excluded", stored(Range{"t", Bound::Unbounded{}, Bound::Excluded{Id(std::string("x"))}}),
       hex("01 01 74 00 02 01 01 01 78")},
      {"Constant TimeEpoch", stored(Value(Constant::TimeEpoch)), hex("01 17 01 14")},
      {"Model", stored(Model{"a", "bc", {}}), hex("01 01 61 02 62 63 00")},
      {"Id Number -1", stored(Id(std::int64_t{-1})), hex("01 00 01")},
      {"Id String x", stored(Id(std::string("x"))), hex("01 01 01 78")},
      {"Id Generate Ulid", stored(Id(Gen::Ulid)), hex("01 04 01 01")},
      {"Kind Option Int", stored(Kind(Kind::Option{Box<Kind>(Kind(Kind::Int{}))})), hex("01 10 01 08")},
      {"Kind Array String 3", stored(array_of_string), hex("01 13 01 0C 01 03")},
      {"Kind Record a b", stored(record_ab), hex("01 0E 02 01 01 61 01 01 62")},
      {"Kind Geometry names", stored(Kind(Kind::Geometry{{"point"}})), hex("01 0F 01 05 70 6F 69 6E 74")},
      {"Output Before", stored(Output(Output::Before{})), hex("01 04")},
      {"CreateStatement empty", stored(CreateStatement{}), hex("02 00 01 00 00 00 00 00")},
      {"BeginStatement", stored(Statement(BeginStatement{})), hex("01 02 01")},
      // record ids and documents
      {"thing_key_bytes person:1", written([&](auto& o) { o = *thing_key_bytes(person); }),
       hex("01 06 70 65 72 73 6F 6E 01 00 02")},
      {"thing_key_bytes empty table", written([](auto& o) { o = *thing_key_bytes(Thing{"", Id(std::int64_t{0})}); }),
       hex("01 00 01 00 00")},
      {"thing_key_bytes person:-1", written([](auto& o) { o = *thing_key_bytes(Thing{"person", Id(std::int64_t{-1})}); }),
       hex("01 06 70 65 72 73 6F 6E 01 00 01")},
      {"thing_key_bytes long table", written([](auto& o) { o = *thing_key_bytes(Thing{std::string(300, 't'), Id(Gen::Uuid)}); }),
       cat({hex("01 FB 2C 01"), repeat('t', 300), hex("01 04 01 02")})},
      {"document bytes", written([](auto& o) { o = *document_to_stored_bytes(integer(5)); }), hex("01 03 01 00 0A")},
      // fixed-width framing of index nodes (vectors and node bodies: engine/idx/trees/vector_codec_test.cpp)
      {"byte string ab", written([](auto& o) { byte_string_fixed_write(hex("61 62"), o); }),
       hex("02 00 00 00 00 00 00 00 61 62")},
      {"node ids", written([](auto& o) { node_ids_fixed_write(std::vector<std::uint64_t>{7}, o); }),
       hex("01 00 00 00 00 00 00 00  07 00 00 00 00 00 00 00")},
      {"routing value", written([](auto& o) { mtree_routing_value_write(3, 1.0, 2.0, o); }),
       hex("03 00 00 00 00 00 00 00  00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 40")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::hex_encode(c.make()), util::hex_encode(c.expected)) << c.name;
  }
}

// Readers accept longer forms than needed and the revision-1 layout of the revision-2 records.
TEST(StoredVectors, ReadOnlyForms) {
  // These rows go one way, from bytes to value, since a writer may choose another form for the
  // same value: 5 is written with 0A, not with the FB 0A 00 of the first row.
  struct ReadCase {
    std::string name;
    Bytes8 bytes;
    Value expected;
  };
  // FC 00 F9 02 95 is 2500000000 nanoseconds, so with 1 second the duration comes to 3.5 seconds;
  // the datetime at second 59 keeps its 1500000000 nanoseconds without such a carry. In the
  // decimals, the FF in the first flag byte is dropped while scale 1 and sign 80 stay, giving
  // -1.5; 15 at scale 29 is 1.5e-28 and is rounded to 2e-28, at 28 places.
  const std::vector<ReadCase> cases = {
      {"long varint", hex("01 03 01 00 FB 0A 00"), integer(5)},
      {"duplicate key: the last wins", hex("01 09 01 02 01 61 01 02 00 01 61 01 02 01"),
       Value([] {
         Object o;
         o.entries.insert_or_assign("a", Value(true));
         return o;
       }())},
      {"duration carry", hex("01 05 01 01 FC 00 F9 02 95"), Value(Duration{3, 500'000'000})},
      {"datetime leap at 59", hex("01 06 01 76 FC 00 2F 68 59"), Value(Datetime{59, 1'500'000'000})},
      {"decimal flags cleared", hex("01 03 01 02 FF 00 01 80 0F 00 00 00 00 00 00 00 00 00 00 00"),
       Value(Number(*Decimal::from_str("-1.5")))},
      {"decimal scale 29 rounded", hex("01 03 01 02 00 00 1D 00 0F 00 00 00 00 00 00 00 00 00 00 00"),
       Value(Number(*Decimal::from_str("0.0000000000000000000000000002")))},
  };
  for (const auto& c : cases) {
    StoredReader in(c.bytes);
    auto v = value_revisioned_read(in);
    // ASSERT here, unlike in the table test above: the value is dereferenced next, so a failed
    // read has to end the test.
    ASSERT_TRUE(v.has_value()) << c.name << ": " << v.error().to_string();
    EXPECT_TRUE(*v == c.expected) << c.name;
    EXPECT_TRUE(in.empty()) << c.name;
  }
}

TEST(StoredVectors, SelectStatementRevisions) {
  // expr, omit, only, what, with ... explain; revision 1 has no `only`.
  Bytes8 rev1 = hex("01 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // `only` doesn't follow the revision as it does in CREATE: expr (01 00 00) and the absent omit
  // (00) come first, so it is the sixth byte, with the empty `what` (01 00) after it. Looking for
  // it in revision 1 would take the leading 01 of `what` for true.
  Bytes8 rev2_only = hex("02 01 00 00 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00");
  StoredReader in1(rev1);
  auto old = stored_read<SelectStatement>(in1);
  ASSERT_TRUE(old.has_value()) << old.error().to_string();
  EXPECT_FALSE(old->only);
  EXPECT_TRUE(in1.empty());
  StoredReader in2(rev2_only);
  auto now = stored_read<SelectStatement>(in2);
  ASSERT_TRUE(now.has_value()) << now.error().to_string();
  EXPECT_TRUE(now->only);
  EXPECT_TRUE(in2.empty());
  // Writers always write the current revision.
  Bytes8 out;
  ASSERT_TRUE(stored_write(*old, out).has_value());
  // Nineteen bytes became twenty: the revision is 02 and a 00 was put in for `only`, with the rest
  // carried over.
  EXPECT_EQ(util::hex_encode(out), util::hex_encode(hex("02 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00")));
}

TEST(StoredVectors, LiveStatementRevisionOneHasNoSession) {
  LiveStatement live;
  // The session is given a value so that the source statement differs from what revision 1 can
  // hold; left absent, its loss couldn't be seen.
  live.session.emplace();
  *live.session = Value(true);
  Bytes8 bytes;
  ASSERT_TRUE(stored_write(live, bytes).has_value());
  // Revision 2 ends: archived(00) session(01 01 02 01) auth(00). Revision 1 has no session.
  ASSERT_EQ(bytes.front(), 2);
  // Drops the four bytes of session, the marker 01 and the value 01 02 01, and the single byte of
  // auth. The 5 holds only while these two are the last fields and keep these values.
  Bytes8 rev1(bytes.begin(), bytes.end() - 5);
  rev1.front() = 1;
  rev1.push_back(0);  // auth absent
  StoredReader in(rev1);
  auto old = stored_read<LiveStatement>(in);
  ASSERT_TRUE(old.has_value()) << old.error().to_string();
  // The source statement had a session, so its absence here comes from the old layout. The emptied
  // reader below shows that the final byte was taken for auth.
  EXPECT_FALSE(old->session.has_value());
  EXPECT_TRUE(in.empty());
}

TEST(StoredVectors, ReaderLeavesWhatFollows) {
  // Two values back to back, None as 01 00 and Null as 01 01, then a byte belonging to neither. No
  // overall length stands in front of a value, so the reader must find the end of each by itself.
  Bytes8 bytes = hex("01 00 01 01 FF");
  StoredReader in(bytes);
  ASSERT_TRUE(value_revisioned_read(in).has_value());
  EXPECT_EQ(in.position(), 2u);
  ASSERT_TRUE(value_revisioned_read(in).has_value());
  // The FF stays unread and doesn't make the second read fail.
  EXPECT_EQ(in.remaining(), 1u);
}

TEST(StoredVectors, DocumentBytesDoNotDependOnWhoHoldsTheValue) {
  Value held = Value(Array{{integer(1), text("x")}});
  const Value& borrowed = held;
  Value copy = held;
  // `borrowed` names the same object as `held`, while `copy` is a separate one; both must give one
  // byte string.
  EXPECT_EQ(*document_to_stored_bytes(borrowed), *document_to_stored_bytes(copy));
  // Equal bytes could still be equally wrong; reading them back ties them to the value.
  EXPECT_EQ(*value_from_stored_bytes(*document_to_stored_bytes(copy)), held);
}

// A thread's documents in a row, growing past and shrinking under the room the last one took (and
// past the most room made ahead), each give the bytes of a fresh write.
TEST(StoredVectors, DocumentBytesDoNotDependOnTheDocumentsBefore) {
  // Builds an array of `items` strings of `text_size` letters each. The letter moves on with the
  // index and wraps after z, so neighbouring entries differ and misplaced bytes would show.
  // document(0, 0) is an empty array.
  const auto document = [](std::size_t text_size, std::size_t items) {
    Array a;
    for (std::size_t i = 0; i < items; ++i) a.values.push_back(text(std::string(text_size, static_cast<char>('a' + i % 26))));
    return Value(std::move(a));
  };
  // The order is part of the test. After small documents, two texts of 100000 letters make a jump
  // up and the 3-letter one a drop. An entry of 40 letters takes 44 bytes (01 04 01 28 and the
  // text), so with 4 bytes in front 200 entries make 8804, 201 make 8848 and 199 make 8760: a
  // little over, then a little under, the one before.
  const Value documents[] = {document(10, 1),   document(0, 0),  document(100000, 2), document(3, 1),
                             document(40, 200), document(40, 201), document(40, 199), Value(integer(5))};
  for (const Value& d : documents) {
    // Declared inside the loop, so that the reference bytes come from a buffer that held no
    // earlier document.
    Bytes8 fresh;
    ASSERT_TRUE(stored_write(d, fresh).has_value());
    auto written = document_to_stored_bytes(d);
    ASSERT_TRUE(written.has_value());
    // The documents have no names, so the size tells which one failed.
    EXPECT_EQ(*written, fresh) << fresh.size();
  }
}

TEST(StoredVectors, CastOfAnotherRevisionIsRefused) {
  // The 02 is the third byte, after the 01 12 of the value: the outer revision is known and only
  // the nested one isn't.
  const Bytes8 bytes = hex("01 12 02 01 08 01 03 01 00 02");  // <int> 1 with the cast's revision 2
  StoredReader in(bytes);
  auto v = value_revisioned_read(in);
  ASSERT_FALSE(v.has_value());
  // The error names Cast and not Value, so the refusal of the nested record reaches the caller of
  // the value reader.
  EXPECT_EQ(v.error().to_string(), "A deserialization error occured: Unknown 'Cast' variant 2.");
}

}  // namespace engine_sql_stored_stored_vectors_test
}  // namespace tolvane::sql::stored
