// The key decoder's failures: each malformed input with the reader it is given to, the exact error
// text, and how much input is left afterwards.
#include <functional>

#include <gtest/gtest.h>

#include "engine/err/result.h"
#include "engine/key/ordered/datetime_key.h"
#include "engine/key/ordered/test_support.h"
#include "engine/key/ordered/value_codec.h"
#include "engine/sql/text/datetime_text.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/range.h"
#include "engine/sql/ast/statement.h"

namespace tolvane::key::ordered {
namespace engine_key_ordered_decode_errors_test {

using testing::cat;
using testing::hex;
using testing::text_bytes;

using Read = std::function<std::optional<err::KeyDecodeError>(Reader&)>;

// Turns a reader with its own result type into the common Read form: the decoded value is dropped
// and the error is kept, or nullopt when the read succeeded. The Reader goes in by reference, so
// the caller can still ask it afterwards how much input is left.
template <class F>
Read reading(F f) {
  return [f](Reader& in) -> std::optional<err::KeyDecodeError> {
    auto r = f(in);
    if (r) return std::nullopt;
    return r.error();
  };
}

const Read kValue = reading([](Reader& in) { return value_ordered_read(in); });

// One row of the table: read is run on input and has to fail with exactly text. The row owns its
// bytes, so they outlive the Reader built over them.
struct Case {
  std::string name;
  KeyBytes input;
  Read read;
  std::string text;
  // Bytes still unread after the failure, not bytes consumed. This pins down whether a failing
  // reader uses up a partial field or leaves it in place.
  std::size_t left;
};

// Adds the 0x00 that ends a text. Without it the read would fail on the missing terminator and the
// contents would not be judged at all.
KeyBytes with_nul(std::string_view text) { return cat(text_bytes(text), hex("00")); }

// 00000008 is the value index of an array and its elements follow at once, so depth copies open
// depth arrays, one inside the other. None is closed; the input is 4 * depth bytes long.
KeyBytes nested_arrays(std::size_t depth) {
  KeyBytes out;
  for (std::size_t i = 0; i < depth; ++i) out = cat(out, hex("00000008"));
  return out;
}

std::vector<Case> cases() {
  // For fields of fixed size, indexes and tags included. The rows expect 0 bytes left even when
  // part of the field was there: the two bytes given for a Dir index are used up by the failed
  // read.
  const std::string eof = "failed to fill whole buffer";
  // For a text with no 0x00 ahead. The failed search for the end takes nothing, so 6162 leaves its
  // 2 bytes.
  const std::string no_end = "Encountered unexpected EOF when deserializing UTF8";
  // For a byte run shorter than its u64 length says. The length is consumed and the run is not: a
  // UUID announcing 16 bytes with 10 present leaves 10.
  const std::string short_run = "unexpected end of file";
  const std::string bad_datetime = "2024-13-01T00:00:00Z";
  // The expected reason is taken from the parser itself, so a new wording there needs no change in
  // the table.
  const auto dt_reason = sql::parse_datetime(bad_datetime);
  // Some rows worked through: Duration overflow has the largest u64 of seconds, and 3B9ACA00 is
  // 1,000,000,000 nanoseconds, one more second to carry. The polygon read with a field count of 1
  // is refused before its two bytes are touched, so 2 are left. Hostile nesting opens kMaxNesting
  // + 10 arrays of 4 bytes and fails with the last ten unread, 4 * 10 bytes. The "(parsed)" branch
  // keeps error() from being called on a result that holds a value.
  return {
      // texts, tags, indexes
      {"text without terminator", hex("6162"), reading([](Reader& in) { return in.read_text(); }), no_end, 2},
      {"text not UTF-8", hex("FF00"), reading([](Reader& in) { return in.read_string(); }),
       "Attempted to deserialize invalid UTF8", 0},
      {"option tag 2", hex("02"), reading([](Reader& in) { return opt_value_ordered_read(in); }),
       "expected `0` or `1` for option tag - found 2", 0},
      {"option tag missing", hex(""), reading([](Reader& in) { return opt_duration_ordered_read(in); }), eof, 0},
      {"flag missing", hex(""), reading([](Reader& in) { return flag_ordered_read(in); }), eof, 0},
      {"Dir index 3", hex("00000003"), reading([](Reader& in) { return dir_ordered_read(in); }),
       "invalid value: integer `3`, expected variant index 0 <= i < 3", 0},
      {"Dir of two bytes", hex("0000"), reading([](Reader& in) { return dir_ordered_read(in); }), eof, 0},
      {"variant index of three bytes", hex("000000"), kValue, eof, 0},
      {"Value index 29", hex("0000001D"), kValue, "invalid value: integer `29`, expected variant index 0 <= i < 29", 0},
      {"Geometry index 7", hex("00000007"), reading([](Reader& in) { return geometry_ordered_read(in); }),
       "invalid value: integer `7`, expected variant index 0 <= i < 7", 0},
      {"Geometry index of three bytes", hex("000000"), reading([](Reader& in) { return geometry_ordered_read(in); }),
       eof, 0},
      {"Geometry point of 15 bytes", hex("00000000 BFF0000000000000 C0000000000000"),
       reading([](Reader& in) { return geometry_ordered_read(in); }), eof, 0},
      {"Id index 5", hex("00000005"), reading([](Reader& in) { return id_ordered_read(in); }),
       "invalid value: integer `5`, expected variant index 0 <= i < 5", 0},
      {"Gen index 3", hex("00000004 00000003"), reading([](Reader& in) { return id_ordered_read(in); }),
       "invalid value: integer `3`, expected variant index 0 <= i < 3", 0},
      {"Number index 3", hex("00000003"), reading([](Reader& in) { return number_ordered_read(in); }),
       "invalid value: integer `3`, expected variant index 0 <= i < 3", 0},
      {"Int of five bytes", hex("00000000 8000000000"), reading([](Reader& in) { return number_ordered_read(in); }),
       eof, 0},
      {"Kind index 20", hex("00000014"), reading([](Reader& in) { return kind_ordered_read(in); }),
       "invalid value: integer `20`, expected variant index 0 <= i < 20", 0},
      {"Kind Set with size tag 2", hex("00000012 00000000 02"), reading([](Reader& in) { return kind_ordered_read(in); }),
       "expected `0` or `1` for option tag - found 2", 0},
      {"Tokenizer index 4", hex("00000004"), reading([](Reader& in) { return tokenizer_ordered_read(in); }),
       "invalid value: integer `4`, expected variant index 0 <= i < 4", 0},
      {"Role index 3", hex("00000003"), reading([](Reader& in) { return role_ordered_read(in); }),
       "invalid value: integer `3`, expected variant index 0 <= i < 3", 0},
      {"Range bound index 3", hex("00000003"), reading([](Reader& in) { return bound_ordered_read(in); }),
       "invalid value: integer `3`, expected `Unbounded`, `Included` or `Excluded`", 0},
      // leaf values
      {"decimal text", with_nul("1.2.3"), reading([](Reader& in) { return decimal_text_ordered_read(in); }),
       "invalid value: string \"1.2.3\", expected a Decimal type representing a fixed-point number", 0},
      {"regex that does not compile", with_nul("("), reading([](Reader& in) { return regex_ordered_read(in); }),
       "invalid regex", 0},
      {"Value Regex that does not compile", cat(hex("00000011"), with_nul("(")), kValue, "invalid regex", 0},
      {"UUID of 15 bytes", cat(hex("000000000000000F"), KeyBytes(15, 0xAB)),
       reading([](Reader& in) { return uuid_ordered_read(in); }),
       "UUID parsing failed: invalid length: expected 16 bytes, found 15", 0},
      {"UUID with 10 of 16 bytes", cat(hex("0000000000000010"), KeyBytes(10, 0xAB)),
       reading([](Reader& in) { return uuid_ordered_read(in); }), short_run, 10},
      {"UUID length of 3 bytes", hex("000000"), reading([](Reader& in) { return uuid_ordered_read(in); }), eof, 0},
      {"Bytes longer than the key", hex("0000000B FFFFFFFFFFFFFFFF 0102"), kValue, short_run, 2},
      {"Duration overflow", hex("00000005 FFFFFFFFFFFFFFFF 3B9ACA00"), kValue, "overflow deserializing Duration", 0},
      {"Duration without nanos", hex("0000000000000001 0000"), reading([](Reader& in) { return duration_ordered_read(in); }),
       eof, 0},
      {"Datetime that names no instant", with_nul(bad_datetime), reading([](Reader& in) { return datetime_ordered_read(in); }),
       dt_reason ? std::string("(parsed)") : dt_reason.error().message(), 0},
      {"Datetime without terminator", cat(hex("00000006"), text_bytes("2024")), kValue, no_end, 4},
      {"point of 10 bytes", KeyBytes(10, 0x80), reading([](Reader& in) { return point_ordered_read(in); }), eof, 0},
      {"polygon read as one field", hex("01 01"),
       reading([](Reader& in) { return polygon_ordered_read(in, 1); }),
       "invalid length 1, expected struct Polygon with 2 elements", 2},
      {"16 raw bytes short", KeyBytes(15, 1), reading([](Reader& in) { return bytes16_ordered_read(in); }), eof, 0},
      {"10 raw bytes short", KeyBytes(9, 1), reading([](Reader& in) { return bytes10_ordered_read(in); }), eof, 0},
      // truncated lists: an error, never a shorter list
      {"array cut after an element", hex("00000008 00000001"), kValue, eof, 0},
      {"array cut inside an element", hex("00000008 00000003 00000000 80"), kValue, eof, 0},
      {"empty input for an array", hex("00000008"), kValue, eof, 0},
      {"line cut inside a point", cat(hex("0000000A 00000001"), KeyBytes(10, 0x80)), kValue, eof, 0},
      {"object cut after a value", hex("00000009 6100 00000001"), kValue, no_end, 0},
      {"record kind cut where its 0x01 should be", hex("0000000E 7500"),
       reading([](Reader& in) { return kind_ordered_read(in); }), no_end, 0},
      {"record id cut in its id", hex("0000000C 7400 000000"), kValue, eof, 0},
      {"hostile nesting", nested_arrays(kMaxNesting + 10), kValue, "a key nests values too deeply",
       4 * 10},
  };
}

TEST(OrderedKeyDecodeErrors, EachFailureHasItsText) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Reader in(c.input);
    auto error = c.read(in);
    // Has to be fatal: the next line dereferences error, which is undefined on an empty optional.
    // It also ends the test, so rows after a read that wrongly succeeds are not run.
    ASSERT_TRUE(error.has_value()) << "read succeeded";
    EXPECT_EQ(error->to_string(), c.text);
    EXPECT_EQ(in.remaining(), c.left);
  }
}

TEST(OrderedKeyDecodeErrors, DisplayTexts) {
  struct Shown {
    err::KeyDecodeError error;
    std::string text;
  };
  const std::vector<Shown> shown = {
      {self_describing_error(), "ranqel is not a self-describing format"},
      {unterminated_text_error(), "Encountered unexpected EOF when deserializing UTF8"},
      {invalid_utf8_error(), "Attempted to deserialize invalid UTF8"},
      {err::KeyDecodeError::message("m"), "m"},
      {short_input_error(), "failed to fill whole buffer"},
      {take_exact_error(), "unexpected end of file"},
  };
  for (const Shown& s : shown) EXPECT_EQ(s.error.to_string(), s.text);
  // The prefix belongs to EngineError and depends on the wrapper: the same error prints bare in
  // the loop above and gains "Key decoding error: " inside err::Decode.
  EXPECT_EQ(EngineError(err::Decode{short_input_error()}).to_string(), "Key decoding error: failed to fill whole buffer");
  EXPECT_EQ(EngineError(err::Encode{nul_text_error()}).to_string(),
            "Key encoding error: a text in a key contains a NUL byte");
}

TEST(OrderedKeyDecodeErrors, ReadsStopAtTheFirstByteThatIsNotTheirs) {
  // Two values and a stray byte: 00000000 is a value made of its index alone, 00000002 01 is the
  // bool true, 77 belongs to neither. The reads take 4 and 5 of the 10 bytes, so 1 is left.
  const KeyBytes in_bytes = hex("00000000 | 00000002 01 | 77");
  Reader in(in_bytes);
  EXPECT_TRUE(value_ordered_read(in).has_value());
  EXPECT_TRUE(value_ordered_read(in).has_value());
  EXPECT_EQ(in.remaining(), 1u);
  // Reading past the end never crashes and keeps failing the same way.
  const KeyBytes empty_bytes = hex("");
  Reader empty(empty_bytes);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(value_ordered_read(empty).error().to_string(), "failed to fill whole buffer");
}

TEST(OrderedKeyDecodeErrors, ArbitraryBytesNeverCrash) {
  // A fixed start value makes a failing round repeatable. It must not be zero: the shifts and xors
  // below would then yield zero forever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int round = 0; round < 2000; ++round) {
    KeyBytes bytes;
    // Lengths run from 0 to 39 and come up 50 times each. state carries over between rounds, so a
    // repeated length is filled from a later stretch of the sequence.
    const std::size_t n = round % 40;
    for (std::size_t i = 0; i < n; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      // Mostly small bytes, so that indexes and tags are often valid and the readers go deep.
      bytes.push_back(static_cast<std::uint8_t>(state % 4 == 0 ? state >> 8 : state % 3));
    }
    // The result is thrown away because success and failure are both acceptable; what counts is
    // that the call returns.
    Reader in(bytes);
    (void)value_ordered_read(in);
    // Starts again from the first byte, since the value read may have advanced the other Reader.
    Reader again(bytes);
    (void)statement_ordered_read(again);
  }
}

}  // namespace engine_key_ordered_decode_errors_test
}  // namespace tolvane::key::ordered
