// The reader of stored values against the field-table reader it stands in for: over encoded
// values, every prefix of them and every one-byte change, both give the same value (the same bytes
// when written again) and stop at the same byte, or fail with the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/sql/describe/model.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/test_support.h"
#include "engine/sql/stored/value_codec.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_stored_direct_read_test {

using testing::Bytes8;
using testing::hex;

Value text(std::string s) { return Value(Strand{std::move(s)}); }
Value record_id(std::string tb, Id id) { return Value(Thing{std::move(tb), std::move(id)}); }

Value object(std::vector<std::pair<std::string, Value>> entries) {
  Object o;
  for (auto& [k, v] : entries) o.entries.insert_or_assign(std::move(k), std::move(v));
  return Value(std::move(o));
}

Value array(std::vector<Value> values) { return Value(Array{std::move(values)}); }

Bytes8 encoded(const Value& v) {
  StoredBytes out;
  EXPECT_TRUE(value_revisioned_write(v, out));
  return Bytes8(out.begin(), out.end());
}

// `inner` inside arrays of one value each, `levels` deep: bytes the writer refuses past its limit.
Bytes8 nested_arrays(int levels, const Bytes8& inner) {
  Bytes8 out;
  for (int i = 0; i < levels; ++i) out.insert(out.end(), {0x01, 0x08, 0x01, 0x01});
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}

std::string error_text(const err::RevisionError& e) { return to_engine_error(e).to_string(); }

// Both readers over the same bytes: the same answer, and the same place after it.
void expect_same(const Bytes8& bytes) {
  StoredReader direct(bytes);
  StoredReader fields(bytes);
  auto a = value_revisioned_read(direct);
  auto b = stored_read<Value>(fields);
  ASSERT_EQ(a.has_value(), b.has_value()) << util::hex_encode(bytes);
  if (!a) {
    EXPECT_EQ(error_text(a.error()), error_text(b.error())) << util::hex_encode(bytes);
    return;
  }
  EXPECT_EQ(direct.position(), fields.position()) << util::hex_encode(bytes);
  EXPECT_EQ(encoded(*a), encoded(*b)) << util::hex_encode(bytes);
}

// The bytes, each prefix, each byte changed four ways, and the bytes with more after them.
void expect_same_around(const Bytes8& bytes) {
  expect_same(bytes);
  for (std::size_t n = 0; n < bytes.size(); ++n) expect_same(Bytes8(bytes.begin(), bytes.begin() + n));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (std::uint8_t change : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t(bytes[i] ^ 1),
                                std::uint8_t(bytes[i] + 1)}) {
      Bytes8 changed = bytes;
      changed[i] = change;
      expect_same(changed);
    }
  }
  Bytes8 longer = bytes;
  longer.insert(longer.end(), {0x01, 0x04, 0x01, 0x00});
  expect_same(longer);
}

std::vector<Value> sample_values() {
  return {
      Value(),
      Value(Value::Null{}),
      Value(true),
      Value(false),
      Value(Number(std::int64_t{0})),
      Value(Number(std::int64_t{-300})),
      Value(Number(INT64_MIN)),
      Value(Number(2.5)),
      Value(Number(Decimal::from_i64(42))),
      text(""),
      text("Person number 12345"),
      text("caf\xC3\xA9 \xF0\x9F\x98\x80"),
      text(std::string(300, 'x')),  // a length past the one-byte varint
      record_id("person", Id(std::string("q3k1v8x0m2j7w5n4z9p6"))),
      record_id("person", Id(std::int64_t{-7})),
      record_id("person", Id(Array{{text("a"), Value(Number(std::int64_t{1}))}})),
      record_id("person", Id(Gen::Ulid)),
      record_id("caf\xC3\xA9", Id(std::string("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"))),
      Value(Datetime{1700000000, 5}),
      Value(Duration{90, 1}),
      Value(Uuid{}),
      array({}),
      object({}),
      object({{"caf\xC3\xA9", text("a")}, {"z", text("caf\xC3\xA9")}}),
      object({{"id", record_id("person", Id(std::string("q3k1v8x0m2j7w5n4z9p6")))},
              {"name", text("Person number 12345")},
              {"email", text("person12345@example.org")},
              {"city", text("City 622")}}),
      object({{"cameras", array({object({{"port", Value(Number(std::int64_t{554}))},
                                          {"at", Value(Datetime{0, 0})},
                                          {"ptz", Value(true)},
                                          {"threshold", Value(Number(0.625))}}),
                                  Value(Value::Null{})})},
              {"created", Value(Datetime{1700000000, 0})}}),
  };
}

TEST(StoredDirectRead, AgreesWithTheFieldTableReader) {
  for (const Value& v : sample_values()) expect_same_around(encoded(v));
}

// The writer of stored values against the field-table writer: the same bytes after what the buffer
// held, or the same failure.
void expect_same_written(const Value& v) {
  const StoredBytes before = {0xAA, 0x01};
  StoredBytes direct = before;
  StoredBytes fields = before;
  auto a = value_revisioned_write(v, direct);
  auto b = stored_write(v, fields);
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) {
    EXPECT_EQ(error_text(a.error()), error_text(b.error()));
  }
  EXPECT_EQ(util::hex_encode(direct), util::hex_encode(fields));
}

Value nested_values(int levels, Value inner) {
  for (int i = 0; i < levels; ++i) inner = array({std::move(inner)});
  return inner;
}

TEST(StoredDirectWrite, AgreesWithTheFieldTableWriter) {
  std::vector<Value> values = sample_values();
  Object wide;
  for (int i = 0; i < 300; ++i) wide.entries.insert_or_assign("k" + std::to_string(i), Value(Number(std::int64_t{i})));
  for (std::int64_t n : {std::int64_t{125}, std::int64_t{126}, std::int64_t{-126}, std::int64_t{40000},
                         std::int64_t{1} << 40, INT64_MAX}) {
    values.push_back(Value(Number(n)));
    values.push_back(record_id("t", Id(n)));
  }
  values.push_back(Value(std::move(wide)));
  values.push_back(Value(Number(-0.0)));
  values.push_back(Value(Number(std::numeric_limits<double>::quiet_NaN())));
  values.push_back(object({{std::string(300, 'k'), text(std::string(70000, 'v'))}}));
  values.push_back(array({Value(Number(Decimal::from_i64(7))), record_id("t", Id(Gen::Uuid)), Value(Duration{1, 2}),
                          object({{"d", Value(Datetime{3, 4})}, {"n", Value(Value::Null{})}})}));
  for (const Value& v : values) expect_same_written(v);
}

TEST(StoredDirectWrite, AgreesOnTheNestingLimit) {
  // Each array is two levels, a text two more, a number in a record id's array three: the limit
  // of 512 falls among these, for the writer's own kinds and for those it hands on.
  for (int levels : {100, 253, 254, 255, 256, 300}) {
    expect_same_written(nested_values(levels, text("deep")));
    expect_same_written(nested_values(levels, Value(Number(std::int64_t{1}))));
    expect_same_written(nested_values(levels, record_id("t", Id(std::string("x")))));
    expect_same_written(nested_values(levels, Value(Datetime{1, 0})));
    expect_same_written(nested_values(levels, record_id("t", Id(Array{{Value(Number(std::int64_t{1}))}}))));
  }
}

TEST(StoredDirectRead, AgreesOnTheNestingLimit) {
  // Each array inside a value is two levels, a text three: the limit of 512 falls among these.
  for (int levels : {100, 253, 254, 255, 256, 300}) {
    expect_same(nested_arrays(levels, encoded(text("deep"))));
    // A date goes to the field-table reader at the depth it was met.
    expect_same(nested_arrays(levels, encoded(Value(Datetime{1, 0}))));
    expect_same(nested_arrays(levels, encoded(record_id("t", Id(Gen::Rand)))));
  }
}

TEST(StoredDirectRead, AgreesOnFormsTheWriterNeverMakes) {
  const std::vector<std::string> cases = {
      // an object whose keys repeat: the later value wins
      "01 09 01 02 01 61 01 04 01 01 78 01 61 01 04 01 01 79",
      // keys out of order
      "01 09 01 02 01 62 01 02 01 01 61 01 02 00",
      // a count in a longer varint form than needed
      "01 04 01 FB 01 00 7A",
      // a variant index in a longer varint form
      "01 FB 04 00 01 01 7A",
      // revision 2 of a value and of a text
      "02 04 01 01 7A",
      "01 04 02 01 7A",
      // a bool of 2, a number of an unknown kind, an id of an unknown kind
      "01 02 02",
      "01 03 01 03 00",
      "01 0C 01 01 74 01 05",
      // text that is not UTF-8, as a value and as a key
      "01 04 01 02 C3 28",
      "01 09 01 01 01 FF 01 00",
      // ... after a run of ASCII, in a long text, a record id's table and its text id
      "01 04 01 0B 61 61 61 61 61 61 61 61 61 61 FF",
      "01 0C 01 01 02 C3 28 01 00 02",
      "01 0C 01 01 01 74 01 01 02 C3 28",
      // a count far past the input
      "01 08 01 FD FF FF FF FF FF FF FF 7F 01 00",
      // an unknown value kind
      "01 1D",
  };
  for (const std::string& c : cases) expect_same(hex(c));
}

}  // namespace engine_sql_stored_stored_direct_read_test
}  // namespace tolvane::sql::stored
