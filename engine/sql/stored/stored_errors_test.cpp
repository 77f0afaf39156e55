// Damaged stored bytes: every reader answers with its error text, never a crash, and never
// reserves memory for a count the input cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/stored/fixed.h"
#include "engine/sql/stored/lists.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/test_support.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/stored/varint.h"
#include "engine/util/encoding.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_stored_errors_test {

using testing::Bytes8;
using testing::hex;

using Reader = std::function<std::string(StoredReader&)>;

// The rendering of the error a reader gives, or "ok".
template <class T>
Reader reads() {
  // Success becomes "ok", which no expected text equals, so a case whose bytes decode after all
  // fails in the comparison. Bytes left over after the value are not looked at.
  return [](StoredReader& in) -> std::string {
    auto r = stored_read<T>(in);
    return r ? std::string("ok") : r.error().to_string();
  };
}

// Cases compare whole strings, so this prefix has to match the Deserialize rendering character for
// character.
const std::string kDe = "A deserialization error occured: ";
// The primitive codec's failures in their debugging form: the kind, then its payload.
const std::string kEof = kDe + R"(Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }))";
// Reached when a varint starts with FE, the prefix of a 16-byte number, where at most 64 bits are
// accepted.
const std::string kU128 =
    kDe + R"(Custom("Invalid value (u128 range): you may have a version or configuration disagreement?"))";
// The literals are raw, so each \n here is a backslash and an n: the debugging form escapes the
// line breaks that kExtensionPointText really holds.
const std::string kByte255 = kDe +
    R"(Custom("\nByte 255 is treated as an extension point; it should not be encoding anything.\n)"
    R"(Are you using mismatched codec versions or configurations?\n"))";
// 4294967296 is 2^32, one past the largest u32; the inputs spell it FD 00 00 00 00 01 00 00 00,
// the prefix and then eight bytes, lowest first.
const std::string kU32Above = kDe + R"(Custom("Invalid u32 4294967296: you may have a version disagreement?"))";

// The reader is type-erased so that one table can hold cases for many stored types. The case owns
// its input, which has to outlive the StoredReader made over it.
struct Case {
  std::string name;
  Reader read;
  Bytes8 input;
  std::string error;
};

// Most inputs start with a revision, then a variant index where the type is a union, then the
// payload. 01 1D is revision 1 and variant 0x1D, which is 29; FB 00 01 is a two-byte varint,
// lowest byte first, so revision 256. Lists and optionals carry no revision of their own and start
// with the count or the tag.
TEST(StoredErrors, Table) {
  // Some rows need working out. 00 CA 9A 3B is 1,000,000,000 nanoseconds, refused on second 0, and
  // 00 94 35 77 is 2,000,000,000. The duration overflows because its seconds are already 2^64-1
  // and a billion nanoseconds carry one more. In the list 03 01 00 01 00 the count is three, but
  // only two None values of two bytes follow, so the third meets the end of the input. Counts of
  // 2^64-1 must fail the same way, without memory being reserved for them first.
  const std::vector<Case> cases = {
      {"empty input", reads<Value>(), {}, kEof},
      {"unknown Value variant", reads<Value>(), hex("01 1D"), kDe + "Unknown 'Value' variant 29."},
      {"unknown Value revision", reads<Value>(), hex("02 00"), kDe + "Unknown 'Value' variant 2."},
      {"revision 0", reads<Value>(), hex("00 00"), kDe + "Unknown 'Value' variant 0."},
      {"revision 256", reads<Value>(), hex("FB 00 01"), kDe + "Unknown 'Value' variant 256."},
      {"revision above 16 bits", reads<Value>(), hex("FC 00 00 01 00"),
       kDe + R"(Custom("Invalid u16 65536: you may have a version disagreement?"))"},
      {"variant index above 32 bits", reads<Value>(), hex("01 FD 00 00 00 00 01 00 00 00"), kU32Above},
      {"varint prefix 254", reads<Value>(), hex("FE"), kU128},
      {"varint prefix 255", reads<Value>(), hex("FF"), kByte255},
      {"varint cut short", reads<Value>(), hex("FB 05"), kEof},
      {"integer without its bytes", reads<Value>(), hex("01 03 01 00"), kEof},
      {"float cut short", reads<Value>(), hex("01 03 01 01 00 00 00"), kEof},
      {"bool byte 2", reads<Value>(), hex("01 02 02"),
       kDe + "InvalidBoolEncoding(2)"},
      {"text not UTF-8", reads<Value>(), hex("01 04 01 01 FF"),
       kDe + "InvalidUtf8Encoding(Utf8Error { valid_up_to: 0, error_len: Some(1) })"},
      {"text cut inside a sequence", reads<Strand>(), hex("01 02 61 C3"),
       kDe + "InvalidUtf8Encoding(Utf8Error { valid_up_to: 1, error_len: None })"},
      {"text longer than the input", reads<Strand>(), hex("01 FD FF FF FF FF FF FF FF 7F 61"), kEof},
      {"uuid cut short", reads<Value>(), hex("01 07 01 00 01 02"), kEof},
      {"decimal cut short", reads<Value>(), hex("01 03 01 02 00 00 01 00 0F"), kEof},
      {"instant on second 0 with a leap", reads<Datetime>(), hex("01 00 FC 00 CA 9A 3B"), kDe + "invalid datetime"},
      {"instant with 2e9 nanos", reads<Datetime>(), hex("01 76 FC 00 94 35 77"), kDe + "invalid datetime"},
      {"instant beyond the calendar", reads<Datetime>(), hex("01 FD FE FF FF FF FF FF FF FF 00"),
       kDe + "invalid datetime"},
      {"instant nanos above 32 bits", reads<Datetime>(), hex("01 00 FD 00 00 00 00 01 00 00 00"), kU32Above},
      {"duration overflow", reads<Duration>(), hex("01 FD FF FF FF FF FF FF FF FF FC 00 CA 9A 3B"),
       kDe + "overflow deserializing Duration"},
      {"duration nanos above 32 bits", reads<Duration>(), hex("01 01 FD 00 00 00 00 01 00 00 00"), kU32Above},
      {"regex that does not compile", reads<Value>(), hex("01 11 01 01 28"), kDe + "invalid regex"},
      {"option tag 2", reads<std::optional<std::uint8_t>>(), hex("02"), kDe + "Invalid option value 2"},
      {"option tag 255", reads<std::optional<Distance>>(), hex("FF"), kDe + "Invalid option value 255"},
      {"option present at the end", reads<std::optional<std::uint8_t>>(), hex("01"), kEof},
      {"option without a tag", reads<std::optional<Base>>(), {}, kEof},
      {"option u32 out of range", reads<std::optional<std::uint32_t>>(), hex("01 FD 00 00 00 00 01 00 00 00"),
       kU32Above},
      {"option Base bad variant", reads<std::optional<Base>>(), hex("01 01 04"), kDe + "Unknown 'Base' variant 4."},
      {"Object revision 2", reads<Object>(), hex("02 00"), kDe + "Unknown 'Object' variant 2."},
      {"Array revision 2", reads<Array>(), hex("02 00"), kDe + "Unknown 'Array' variant 2."},
      {"Array second element damaged", reads<Array>(), hex("01 02 01 00 01 1D"), kDe + "Unknown 'Value' variant 29."},
      {"Kind variant 20", reads<Kind>(), hex("01 14"), kDe + "Unknown 'Kind' variant 20."},
      {"Kind maximum bad tag", reads<Kind>(), hex("01 13 01 0C 05"), kDe + "Invalid option value 5"},
      {"Gen variant 3", reads<Id>(), hex("01 04 01 03"), kDe + "Unknown 'Gen' variant 3."},
      {"Id variant 5", reads<Id>(), hex("01 05"), kDe + "Unknown 'Id' variant 5."},
      {"Output variant 6", reads<Output>(), hex("01 06"), kDe + "Unknown 'Output' variant 6."},
      {"Number variant 3", reads<Number>(), hex("01 03"), kDe + "Unknown 'Number' variant 3."},
      {"Geometry variant 7", reads<Geometry>(), hex("01 07"), kDe + "Unknown 'Geometry' variant 7."},
      {"Geometry revision 2", reads<Geometry>(), hex("02 00"), kDe + "Unknown 'Geometry' variant 2."},
      {"Geometry in a list", reads<std::vector<Geometry>>(), hex("01 01 09"), kDe + "Unknown 'Geometry' variant 9."},
      {"Strand revision 2", reads<Strand>(), hex("02 00"), kDe + "Unknown 'Strand' variant 2."},
      {"Mock variant 2", reads<Mock>(), hex("01 02"), kDe + "Unknown 'Mock' variant 2."},
      {"Constant variant 21", reads<Constant>(), hex("01 15"), kDe + "Unknown 'Constant' variant 21."},
      {"bound tag 3", reads<Range>(), hex("01 01 74 03"), kDe + "Unknown variant index"},
      {"Statement variant 27", reads<Statement>(), hex("01 1B"), kDe + "Unknown 'Statement' variant 27."},
      {"SelectStatement revision 3", reads<SelectStatement>(), hex("03"), kDe + "Unknown 'SelectStatement' variant 3."},
      {"Expression operand damaged", reads<Value>(), hex("01 1A 01 00 01 00 01 02 07"),
       kDe + "InvalidBoolEncoding(7)"},
      {"definition variant 13", reads<DefineStatement>(), hex("01 0D"), kDe + "Unknown 'DefineStatement' variant 13."},
      {"list count beyond the input", reads<std::vector<Value>>(), hex("03 01 00 01 00"), kEof},
      {"list count of 2^64-1", reads<std::vector<Value>>(), hex("FD FF FF FF FF FF FF FF FF 01 00"), kEof},
      {"map count of 2^64-1", reads<Object>(), hex("01 FD FF FF FF FF FF FF FF FF"), kEof},
      {"line count of 2^64-1", reads<Geometry>(), hex("01 01 FD FF FF FF FF FF FF FF FF"), kEof},
      {"bytes longer than the input", reads<Value>(), hex("01 0B 01 FC FF FF FF FF 00"), kEof},
  };
  // Only the text is compared, not where the cursor stopped; the name identifies the row when one
  // fails.
  for (const auto& c : cases) {
    StoredReader in(c.input);
    EXPECT_EQ(c.read(in), c.error) << c.name;
  }
}

// Goes through the engine-facing entry point instead of stored_read: the prefix "Versioned error:
// " is put before the inner text, which otherwise stays as in the table above.
TEST(StoredErrors, EngineErrorWrapsTheRevisionError) {
  auto v = value_from_stored_slice(hex("01 1D"));
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().to_string(), "Versioned error: A deserialization error occured: Unknown 'Value' variant 29.");
  EXPECT_EQ(v.error().kind(), EngineErrorKind::Revision);
}

// These constants hold the plain text with real line breaks, the form that VarintReaders below
// compares against, not the escaped form of kByte255.
TEST(StoredErrors, ExtensionPointTextHasItsFourLines) {
  // The first sentence with a line break on either side is 80 bytes and the second with its
  // closing break is 59, which makes 139.
  EXPECT_EQ(kExtensionPointText.size(), 139u);
  EXPECT_TRUE(kExtensionPointText.starts_with(
      "\nByte 255 is treated as an extension point; it should not be encoding anything.\n"));
  EXPECT_TRUE(kExtensionPointText.ends_with("?\n"));
  EXPECT_EQ(kU128RangeText.size(), 81u);
}

// The primitive varint readers: values, bytes consumed, failures and where they leave the cursor.
TEST(StoredErrors, VarintReaders) {
  struct Row {
    Bytes8 input;
    bool wide;              // varint_read_u128
    std::string result;     // the value in decimal, or the failure's display text
    // Counted on failure too: a number cut short uses up what was left, while a refused prefix
    // costs its one byte.
    std::size_t consumed;
  };
  // This is the codec error's display text. It differs from kEof because the varint readers return
  // the codec's failure directly, before it is turned into a RevisionError.
  const std::string eof = "io error: failed to fill whole buffer";
  // FA is the largest number that is its own single byte; FB, FC, FD and FE announce 2, 4, 8 and
  // 16 bytes, lowest first. A longer form than needed is accepted, so FB 05 00 is 5. The same FE
  // input is refused by varint_read after one byte, but varint_read_u128 takes all 17 and gives 2
  // * 2^64 + 1, or 36893488147419103233. The FE row with 16 bytes lacks just its last one and ends
  // as end of input.
  const std::vector<Row> rows = {
      {hex("FA"), false, "250", 1},
      {hex("FB 05 00"), false, "5", 3},
      {hex("FB FF FF"), false, "65535", 3},
      {hex("FC 00 00 01 00"), false, "65536", 5},
      {hex("FD FF FF FF FF FF FF FF FF"), false, "18446744073709551615", 9},
      {hex("FC 01 02 03"), false, eof, 4},
      {hex("FB 05"), false, eof, 2},
      {{}, false, eof, 0},
      {{}, true, eof, 0},
      {hex("FE 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"), false, std::string(kU128RangeText), 1},
      {hex("FE 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"), true, "36893488147419103233", 17},
      {hex("FE 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00"), true, eof, 16},
      {hex("FB 07 00"), true, "7", 3},
      {hex("FF 00"), false, std::string(kExtensionPointText), 1},
      {hex("FF 00"), true, std::string(kExtensionPointText), 1},
  };
  // std::to_string has no overload for a 128-bit integer, so the digits are taken from the low end
  // and put in front. The do loop runs once even for zero, which gives "0" and not an empty
  // string.
  auto decimal = [](u128 v) {
    std::string s;
    do {
      s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v != 0);
    return s;
  };
  for (const auto& row : rows) {
    StoredReader in(row.input);
    std::string got;
    // The two readers return different types, so value and failure alike are reduced to text
    // before the shared comparison.
    if (row.wide) {
      auto v = varint_read_u128(in);
      got = v ? decimal(*v) : v.error().to_string();
    } else {
      auto v = varint_read(in);
      got = v ? decimal(*v) : v.error().to_string();
    }
    EXPECT_EQ(got, row.result) << util::hex_encode(row.input);
    EXPECT_EQ(in.position(), row.consumed) << util::hex_encode(row.input);
  }
}

// Each limit is tested on both sides: the largest value that fits passes unchanged, and the next
// one fails with the number it was given in the text.
TEST(StoredErrors, NarrowingTexts) {
  EXPECT_EQ(narrow_u16(65535).value(), 65535);
  EXPECT_EQ(narrow_u16(65536).error().to_string(), "Invalid u16 65536: you may have a version disagreement?");
  EXPECT_EQ(narrow_u32(4294967295u).value(), 4294967295u);
  EXPECT_EQ(narrow_u32(4294967296u).error().to_string(),
            "Invalid u32 4294967296: you may have a version disagreement?");
  // revision_deserialize_error carries this debugging form, which is why kU32Above is kDe followed
  // by the same string.
  EXPECT_EQ(narrow_u32(4294967296u).error().debug(),
            R"(Custom("Invalid u32 4294967296: you may have a version disagreement?"))");
}

TEST(StoredErrors, FixedWidthLists) {
  // Count 3 of four-byte numbers with 10 bytes left: the third fails and the input is used up.
  Bytes8 ten(10, 0);
  StoredReader in(ten);
  // The count comes from the caller and not from the bytes, and each item is four plain bytes
  // without a varint prefix.
  auto list = fixed_list_read<std::uint32_t>(in, 3);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().to_string(), "io error: failed to fill whole buffer");
  // Three items need 12 bytes. The first two take eight, and the failing third still consumes the
  // two that remain.
  EXPECT_TRUE(in.empty());
  // A count of ten million with 8 bytes left reads two, then fails; it reserves no more than 1 MiB.
  Bytes8 eight(8, 1);
  StoredReader in2(eight);
  // Reserving for the whole count would ask for 40,000,000 bytes before the first item was read.
  // What is checked here is the failure and the cursor, not the reservation.
  EXPECT_FALSE(fixed_list_read<std::uint32_t>(in2, 10'000'000).has_value());
  EXPECT_TRUE(in2.empty());
  // A byte string longer than its input (vectors: engine/idx/trees/vector_codec_test.cpp).
  Bytes8 long_string = hex("FF FF FF FF FF FF FF FF 61");
  // The length is eight fixed bytes, here 2^64-1, with a single byte after it. A bounds check that
  // added it to the position would wrap, 8 + (2^64-1) giving 7, and let the read through; the
  // length has to be compared with what is left.
  StoredReader in4(long_string);
  EXPECT_EQ(byte_string_fixed_read(in4).error().to_string(), "io error: failed to fill whole buffer");
  EXPECT_TRUE(in4.empty());
  // Round trips.
  StoredBytes out;
  // Both items share one buffer, so the second read succeeds only if the first stops exactly at
  // its own end. They must be read in the order they were written.
  node_ids_fixed_write(std::vector<std::uint64_t>{1, 2}, out);
  byte_string_fixed_write(hex("61 62"), out);
  StoredReader back(out);
  EXPECT_EQ(node_ids_fixed_read(back).value(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(byte_string_fixed_read(back).value(), hex("61 62"));
  EXPECT_TRUE(back.empty());
}

// Builds the bytes by hand because the writer refuses values this deep. Each level is revision 1,
// variant 8, the array's revision 1 and a count of 1; nothing closes a level, so depth n takes 4n
// + 2 bytes.
Bytes8 nested_arrays(int depth) {
  Bytes8 out;
  for (int i = 0; i < depth; ++i) {
    for (std::uint8_t b : {0x01, 0x08, 0x01, 0x01}) out.push_back(b);  // Value Array of one
  }
  out.push_back(0x01);
  out.push_back(0x00);  // None
  return out;
}

TEST(StoredErrors, NestingIsBounded) {
  // 255 arrays are 511 records (Value, Array, ..., the innermost Value): readable.
  Bytes8 readable = nested_arrays(255);
  StoredReader ok(readable);
  auto v = value_revisioned_read(ok);
  ASSERT_TRUE(v.has_value()) << v.error().to_string();
  StoredBytes again;
  // What can be read can also be written again: the limit counts the same records in both
  // directions. One more array would make 2 * 256 + 1 = 513 records, past the 512 allowed.
  ASSERT_TRUE(value_revisioned_write(*v, again).has_value());
  // Hostile nesting ends with an error, not a stack overflow.
  Bytes8 hostile = nested_arrays(100'000);
  StoredReader deep(hostile);
  auto d = value_revisioned_read(deep);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().to_string(), kDe + "nesting deeper than 512 levels");
  // A value too deep to be read back is not written either.
  Value too_deep;
  // 300 arrays around a None are 601 records, well past the limit. The value itself can be built
  // in memory; only its stored form is bounded.
  for (int i = 0; i < 300; ++i) too_deep = Value(Array{{too_deep}});
  StoredBytes out;
  auto w = value_revisioned_write(too_deep, out);
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().to_string(), "A serialization error occured: nesting deeper than 512 levels");
}

// Every prefix and every single-byte change of valid encodings must decode to a value or an error.
TEST(StoredErrors, DamagedEncodingsNeverCrash) {
  // The samples are chosen for the forms they reach: a map, lists, floating-point and decimal
  // numbers, text, record ids, a polygon with an empty inner line, a range with both kinds of
  // bound, and a datetime.
  std::vector<Value> samples;
  Object o;
  o.entries.insert_or_assign("k", Value(Array{{Value(Number(1.5)), Value(Strand{"xyz"})}}));
  samples.push_back(Value(o));
  samples.push_back(Value(Thing{"t", Id(Array{{Value(Number(std::int64_t{3}))}})}));
  samples.push_back(Value(Geometry(geo::Polygon{geo::Line{{geo::Point{1, 2}, geo::Point{3, 4}}}, {geo::Line{}}})));
  samples.push_back(Value(Range{"r", Bound::Included{Id(std::string("a"))}, Bound::Excluded{Id(Gen::Rand)}}));
  samples.push_back(Value(Datetime{1'700'000'000, 5}));
  samples.push_back(Value(Number(*Decimal::from_str("-12.345"))));
  for (const auto& sample : samples) {
    StoredBytes good;
    ASSERT_TRUE(value_revisioned_write(sample, good).has_value());
    // n stays below the full size, so each prefix lacks at least the last byte, and n = 0 is the
    // empty input. All must fail: an encoding ends with its value, so a prefix that decoded would
    // mean a reader ignored missing bytes.
    for (std::size_t n = 0; n < good.size(); ++n) {
      StoredReader in(std::span<const std::uint8_t>(good.data(), n));
      EXPECT_FALSE(value_revisioned_read(in).has_value()) << "prefix " << n;
    }
    // Nothing is asserted about the results, because a changed byte may still give a valid value,
    // such as another letter in a text. The test is that both readers return at all.
    for (std::size_t i = 0; i < good.size(); ++i) {
      // FA is the largest one-byte varint and FB to FF are its prefixes, so a changed count or
      // length can suddenly claim far more than the input holds. 02 is no valid bool or option
      // tag.
      for (int b : {0x00, 0x01, 0x02, 0x1C, 0x7F, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}) {
        // A fresh copy for each change keeps the damage to one byte; changes made to a shared
        // buffer would pile up.
        StoredBytes bad = good;
        bad[i] = static_cast<std::uint8_t>(b);
        StoredReader in(bad);
        (void)value_revisioned_read(in);
        // A new reader is needed because the first has moved on. Reading a value's bytes as a
        // Statement also tries input that is well formed for another type.
        StoredReader in2(bad);
        (void)stored_read<Statement>(in2);
      }
    }
  }
}

}  // namespace engine_sql_stored_stored_errors_test
}  // namespace tolvane::sql::stored
