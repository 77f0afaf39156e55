/*
 * Pins the observable behaviour of Decimal with GoogleTest, mostly through tables of inputs and
 * expected results. Operands usually enter as text through dec, the operation under test runs, and
 * text_of turns a value, an empty optional or an error into one string to compare. Text is
 * compared rather than value because equality ignores the scale: 1.5 equals 1.50, yet their texts
 * differ, so an expected string also fixes the number of fraction digits. Byte comparisons do the
 * same for the stored form. The tests share only constants, so they can run in any order.
 */
#include "engine/sql/value/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tolvane::sql {
namespace engine_sql_value_decimal_test {

constexpr const char* kNone = "none";
// 2^96 - 1, the largest 96-bit coefficient, at scale 0. It is odd, so a tie just above it rounds
// up to 2^96 and out of range: adding 0.5 gives no result, while adding 0.4 gives kMax again.
constexpr const char* kMax = "79228162514264337593543950335";
constexpr const char* kMin = "-79228162514264337593543950335";

// A text that does not parse records a failure naming it and yields zero, so the calling test
// carries on with a defined value instead of reading an empty optional. EXPECT_TRUE is needed here
// because the ASSERT macros return without a value, which a function returning Decimal cannot do.
Decimal dec(std::string_view text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal::zero());
}

// Gives an empty optional a string form of its own, so a table row can expect a missing result
// with the same comparison as a number.
std::string text_of(const std::optional<Decimal>& d) { return d ? d->to_string() : kNone; }

// "none", an error message, or the decimal's text.
std::string text_of(const std::expected<Decimal, DecimalError>& d) {
  return d ? d->to_string() : "error: " + d.error().message();
}

// The prefix is what text_of puts before an error; the rest must match DecimalError::message()
// letter for letter, which DecimalError.Messages checks on its own.
const std::string kExceeds = "error: Number exceeds maximum value that can be represented.";
const std::string kBelow = "error: Number less than minimum value that can be represented.";

struct TextCase {
  const char* in;
  // A std::string so that a row can use a literal, kMax or one of the prefixed error strings.
  std::string out;
};

// from_str takes plain notation only, so 1e5 is an error here. Trailing zeros are kept as scale,
// leading zeros and a plus sign vanish, and a negative zero prints without its sign.
TEST(DecimalText, PlainNotation) {
  // Both 29-digit ties end in 678: ...6785 has the even digit 8 before the 5 and stays, ...6775
  // has the odd 7 and goes up. For 7922816251426433759354395033.59, rounding to one fraction digit
  // would need the coefficient 2^96, so that digit goes too, and .59 rounds the integer up to
  // ...034.
  const std::vector<TextCase> cases = {
      {"0", "0"},
      {"1.50", "1.50"},
      {"-0.5", "-0.5"},
      {"+10", "10"},
      {"007", "7"},
      {"1.", "1"},
      {".5", "0.5"},
      {"0.000", "0.000"},
      {"-0", "0"},
      {"-0.00", "0.00"},
      {"100.00", "100.00"},
      {"0.05", "0.05"},
      {kMax, kMax},
      {kMin, kMin},
      {"79228162514264337593543950335.4", kMax},
      // More digits than fit: rounded to nearest, ties to even.
      {"0.12345678901234567890123456785", "0.1234567890123456789012345678"},
      {"0.12345678901234567890123456775", "0.1234567890123456789012345678"},
      {"0.123456789012345678901234567850001", "0.1234567890123456789012345679"},
      {"1.0000000000000000000000000000000", "1.0000000000000000000000000000"},
      {"0.00000000000000000000000000005", "0.0000000000000000000000000000"},
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
      {"0.000000000000000000000000000000000000000000001", "0.0000000000000000000000000000"},
      {"7922816251426433759354395033.59", "7922816251426433759354395034"},
      {"1234567890.12345678901234567890123456789", "1234567890.1234567890123456789"},
      {"0.0000000000000000000000000000000000000000000000000000000000000000123456789",
       "0.0000000000000000000000000000"},
      // An integer part that does not fit.
      {"79228162514264337593543950336", kExceeds},
      {"79228162514264337593543950335.5", kExceeds},
      {"-79228162514264337593543950335.5", kBelow},
      {"123456789012345678901234567890123456789012345678901234567890123", kExceeds},
      {"-100000000000000000000000000000", kBelow},
      // Not a decimal at all.
      {"", "error: Invalid decimal: empty text"},
      {"abc", "error: Invalid decimal: no digits"},
      {"-", "error: Invalid decimal: no digits"},
      {".", "error: Invalid decimal: no digits"},
      {"1.2.3", "error: Invalid decimal: more than one decimal point"},
      {"1e5", "error: Invalid decimal: unexpected character"},
      {"1 ", "error: Invalid decimal: unexpected character"},
      {" 1", "error: Invalid decimal: no digits"},
      {"1_000", "error: Invalid decimal: unexpected character"},
      {"--1", "error: Invalid decimal: no digits"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(Decimal::from_str(c.in)), c.out) << c.in;
}

// from_scientific insists on an exponent, so a bare 1.5 is refused. The exponent is taken off the
// number of fraction digits: 1.50e1 has scale 2 - 1 = 1 and prints 15.0, while 1.5E+2 would have
// scale -1 and is written out as 150 at scale 0.
TEST(DecimalText, ScientificNotation) {
  // Exponents too long for a 64-bit integer must still give a proper result: zero stays 0, a huge
  // positive exponent exceeds the range, and a huge negative one rounds to zero. In 0.00e-5 the
  // two fraction digits and the exponent add up to scale 7, hence seven zeros.
  const std::vector<TextCase> cases = {
      {"15e-1", "1.5"},
      {"1e3", "1000"},
      {"1E3", "1000"},
      {"1.50e1", "15.0"},
      {"1.5E+2", "150"},
      {"-2.5e-3", "-0.0025"},
      {"1e28", "10000000000000000000000000000"},
      {"1e-28", "0.0000000000000000000000000001"},
      {"1.5e-28", "0.0000000000000000000000000002"},
      {"2.5e-28", "0.0000000000000000000000000002"},
      {"5e-29", "0.0000000000000000000000000000"},
      {"1e-40", "0.0000000000000000000000000000"},
      {"0e999999999999999999999999", "0"},
      {"0.00e-5", "0.0000000"},
      {"1e-999999999999999999999999", "0.0000000000000000000000000000"},
      {"123456789012345678901234567890123456789012345678901234567890e-40",
       "12345678901234567890.123456789"},
      {"1e29", kExceeds},
      {"-1e29", kBelow},
      {"1e999999999999999999999999", kExceeds},
      {"1e", "error: Invalid decimal: no exponent digits"},
      {"1e+", "error: Invalid decimal: no exponent digits"},
      {"e5", "error: Invalid decimal: no digits"},
      {"1.5", "error: Invalid decimal: no exponent"},
      {"1e5x", "error: Invalid decimal: unexpected character"},
      {"1e5.0", "error: Invalid decimal: unexpected character"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(Decimal::from_scientific(c.in)), c.out) << c.in;
}

// Texts far longer than the coefficient can hold. Leading zeros must not count towards the range,
// and a non-zero digit 100000 places down must round away without disturbing the 28 digits kept.
TEST(DecimalText, LongTexts) {
  EXPECT_EQ(text_of(Decimal::from_str(std::string(100000, '9'))), kExceeds);
  EXPECT_EQ(text_of(Decimal::from_str("0." + std::string(100000, '0') + "1")),
            "0.0000000000000000000000000000");
  EXPECT_EQ(text_of(Decimal::from_str(std::string(100000, '0') + "1.5")), "1.5");
  EXPECT_EQ(text_of(Decimal::from_str("1." + std::string(100000, '0'))),
            "1.0000000000000000000000000000");
  EXPECT_EQ(text_of(Decimal::from_scientific(std::string(100000, '9') + "e-99980")),
            "100000000000000000000.00000000");  // 10^20 less a tiny bit, at 8 fraction digits
}

// Each notation is refused by the other reader: from_str rejects 15e-1 and from_scientific rejects
// 1.5, so parse has to accept both. It returns an optional, so malformed text such as 1x and an
// out-of-range 1e40 look the same to the caller.
TEST(DecimalText, ParseTriesPlainThenScientific) {
  EXPECT_EQ(text_of(Decimal::parse("1.5")), "1.5");
  EXPECT_EQ(text_of(Decimal::parse("15e-1")), "1.5");
  EXPECT_EQ(Decimal::parse("1.5"), Decimal::parse("15e-1"));
  EXPECT_EQ(text_of(Decimal::parse("1e3")), "1000");
  EXPECT_EQ(text_of(Decimal::parse("1x")), kNone);
  EXPECT_EQ(text_of(Decimal::parse("1e40")), kNone);
}

TEST(DecimalText, FromParts) {
  // The coefficient words come lowest first, then the sign, then the scale: 10000 at scale 2 is
  // 100.00.
  EXPECT_EQ(text_of(Decimal::from_parts(10000, 0, 0, false, 2)), "100.00");
  EXPECT_EQ(text_of(Decimal::from_parts(5, 0, 0, true, 2)), "-0.05");
  EXPECT_EQ(text_of(Decimal::from_parts(0, 0, 0, true, 1)), "0.0");
  EXPECT_EQ(text_of(Decimal::from_parts(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, false, 28)),
            "7.9228162514264337593543950335");
  // A scale above 28 is refused here, whereas from_bytes rounds such a value to scale 28.
  EXPECT_EQ(text_of(Decimal::from_parts(1, 0, 0, false, 29)), kNone);
  EXPECT_EQ(Decimal::max().to_string(), kMax);
  EXPECT_EQ(Decimal::min().to_string(), kMin);
}

TEST(DecimalText, TextReadsBackIdentically) {
  for (const char* t : {"0", "1.50", "-0.5", "0.0000000000000000000000000001", kMax, kMin,
                        "123.4560", "-7.9228162514264337593543950335"}) {
    const Decimal d = dec(t);
    const auto back = Decimal::from_str(d.to_string());
    // ASSERT rather than EXPECT, because the next line dereferences the optional; a failure leaves
    // the test at once.
    ASSERT_TRUE(back.has_value()) << t;
    // Bytes are compared because == would accept a text that came back with another scale, such as
    // 1.5 for 1.50.
    EXPECT_EQ(back->to_bytes(), d.to_bytes()) << t;
  }
}

TEST(DecimalError, Messages) {
  // The extra parentheses keep the preprocessor from splitting the braced initialiser at its comma
  // into two macro arguments.
  EXPECT_EQ((DecimalError{DecimalErrorKind::ExceedsMaximum, {}}).message(),
            "Number exceeds maximum value that can be represented.");
  EXPECT_EQ((DecimalError{DecimalErrorKind::LessThanMinimum, {}}).message(),
            "Number less than minimum value that can be represented.");
  EXPECT_EQ(Decimal::from_str("1x").error().kind, DecimalErrorKind::Invalid);
}

// ---- stored form ---------------------------------------------------------------------------

using Bytes = std::array<std::uint8_t, Decimal::kStoredSize>;

// Four 32-bit words, each low byte first: flags, then the low, middle and high coefficient words.
// The scale begins at bit 16, so it shows in byte 2; the sign is bit 31, so a negative value has
// 0x80 in byte 3.
TEST(DecimalStored, Layout) {
  // flags (scale 1), then the coefficient 15 in the low word.
  EXPECT_EQ(dec("1.5").to_bytes(), (Bytes{0x00, 0x00, 0x01, 0x00, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(dec("-0.05").to_bytes(),
            (Bytes{0x00, 0x00, 0x02, 0x80, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Decimal::max().to_bytes(),
            (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // 2^64 + 2^32 + 1: one in each coefficient word.
  EXPECT_EQ(dec("18446744078004518913").to_bytes(),
            (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(DecimalStored, RoundTrip) {
  for (const char* t : {"0", "1.50", "-0.5", "0.0000000000000000000000000001", kMax, kMin, "-0.00",
                        "123456789.987654321"}) {
    const Decimal d = dec(t);
    const Bytes b = d.to_bytes();
    const Decimal back = Decimal::from_bytes(b);
    EXPECT_EQ(back.to_bytes(), b) << t;
    EXPECT_EQ(back.to_string(), d.to_string()) << t;
  }
}

TEST(DecimalStored, ReaderClearsStrayFlagBitsAndKeepsSign) {
  // Low flag bits, bits 21-23 of the scale byte and bits 24-30 are all set.
  const Bytes junk{0xFF, 0xFF, 0xE1, 0x7F, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Of the scale byte 0xE1 only the low five bits count, which gives scale 1, and the coefficient
  // 0x0F then reads as 1.5. Five bits can still hold 29 to 31, scales that the reader has to round
  // away.
  const Decimal d = Decimal::from_bytes(junk);
  EXPECT_EQ(d.to_string(), "1.5");
  EXPECT_EQ(d.flags(), 0x00010000u);
  // The sign bit stays as stored, even on zero.
  const Bytes negative_zero{0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Equality treats both zeros alike, so the stored sign can only be seen by asking for it.
  EXPECT_TRUE(Decimal::from_bytes(negative_zero).is_sign_negative());
  EXPECT_EQ(Decimal::from_bytes(negative_zero), Decimal::zero());
}

// from_bytes returns a plain Decimal and has no way to report failure, so a scale the type does
// not allow is rounded into range instead of refused.
TEST(DecimalStored, ReaderBringsScale29To31DownTo28) {
  struct Case {
    std::uint8_t scale;
    std::uint8_t coefficient;
    const char* out;
  };
  // Each row counts units of 10^-28 after the shift: 250 at scale 30 is 2.50 units, a tie that
  // stays at the even 2, while 26 at scale 29 is 2.6 units and becomes 3.
  const std::vector<Case> cases = {
      {29, 15, "0.0000000000000000000000000002"},   // 1.5e-28: tie to even
      {29, 25, "0.0000000000000000000000000002"},   // 2.5e-28: tie to even
      {29, 26, "0.0000000000000000000000000003"},
      {30, 250, "0.0000000000000000000000000002"},
      {31, 255, "0.0000000000000000000000000000"},  // 2.55e-29
  };
  for (const auto& c : cases) {
    // Byte 2 is the scale and byte 4 the lowest byte of the coefficient; byte 3 stays 0, so these
    // values are positive.
    const Bytes b{0, 0, c.scale, 0, c.coefficient, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Decimal d = Decimal::from_bytes(b);
    EXPECT_EQ(d.to_string(), c.out) << int(c.scale) << " " << int(c.coefficient);
    // The scale stays at 28 even when the coefficient rounds to zero; trailing zeros are not
    // trimmed.
    EXPECT_EQ(d.scale(), 28u);
  }
  // Negative stays negative.
  const Bytes b{0, 0, 31, 0x80, 0x39, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // -12345e-31
  // The bytes 0x39, 0x30 form 0x3039 = 12345. Dropping three digits to get from scale 31 to 28
  // leaves 12.345, which rounds to 12.
  EXPECT_EQ(Decimal::from_bytes(b).to_string(), "-0.0000000000000000000000000012");
}

// ---- arithmetic ----------------------------------------------------------------------------

enum class Op { Add, Sub, Mul, Div, Rem };

struct ArithCase {
  Op op;
  const char* a;
  const char* b;
  const char* out;
};

// The switch has no default, so a compiler can warn when an Op is added without a case. The return
// after it covers a value outside the enumerators, which would then show up as "none".
std::optional<Decimal> apply(Op op, const Decimal& a, const Decimal& b) {
  switch (op) {
    case Op::Add: return a.checked_add(b);
    case Op::Sub: return a.checked_sub(b);
    case Op::Mul: return a.checked_mul(b);
    case Op::Div: return a.checked_div(b);
    case Op::Rem: return a.checked_rem(b);
  }
  return std::nullopt;
}

// The expected texts also fix the result scales: a sum keeps the larger scale, so 1.50 - 1.50 is
// 0.00; a product adds them, so -2 * -3.0 is 6.0; a remainder takes the sign of the dividend.
TEST(DecimalArithmetic, Table) {
  // Next to an integer part of 10 only 27 fraction digits fit, so adding 5 units of 10^-28 is a
  // tie that falls back to the even 0, while 15 units tie up to 2 units of 10^-27. For kMax rem
  // 0.8, both sides are scaled by 10: the dividend then ends in 350, 350 mod 8 is 6, and the
  // result is 0.6.
  const std::vector<ArithCase> cases = {
      {Op::Add, "1.50", "1", "2.50"},
      {Op::Add, "0.1", "0.2", "0.3"},
      {Op::Add, "-1", "1", "0"},
      {Op::Add, "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
      {Op::Add, "10", "0.0000000000000000000000000001", "10.000000000000000000000000000"},
      {Op::Add, "10", "0.0000000000000000000000000005", "10.000000000000000000000000000"},
      {Op::Add, "10", "0.0000000000000000000000000006", "10.000000000000000000000000001"},
      {Op::Add, "10", "0.0000000000000000000000000015", "10.000000000000000000000000002"},
      {Op::Add, kMax, "0.4", kMax},
      {Op::Add, kMax, "0.5", kNone},
      {Op::Add, kMax, "1", kNone},
      {Op::Add, kMin, "-1", kNone},
      {Op::Add, kMax, kMin, "0"},
      {Op::Sub, "1.50", "1.50", "0.00"},
      {Op::Sub, "1", "3.25", "-2.25"},
      {Op::Sub, kMin, "1", kNone},
      {Op::Sub, kMax, "-1", kNone},
      {Op::Sub, "-5", "-7", "2"},
      {Op::Mul, "1.5", "1.5", "2.25"},
      {Op::Mul, "-2", "3", "-6"},
      {Op::Mul, "-2", "-3.0", "6.0"},
      {Op::Mul, "0.1", "0.1", "0.01"},
      {Op::Mul, "-1", "0", "0"},
      {Op::Mul, kMax, "2", kNone},
      {Op::Mul, kMax, "0.5", "39614081257132168796771975168"},  // ...167.5: tie to even
      {Op::Mul, kMax, "1.0", kMax},
      {Op::Mul, "0.0000000000000000000000000001", "0.0000000000000000000000000001",
       "0.0000000000000000000000000000"},
      {Op::Mul, "1.0000000000000000000000000001", "1.0000000000000000000000000001",
       "1.0000000000000000000000000002"},
      {Op::Mul, "10000000000000", "10000000000000", "100000000000000000000000000"},
      {Op::Div, "1", "3", "0.3333333333333333333333333333"},
      {Op::Div, "2", "3", "0.6666666666666666666666666667"},
      {Op::Div, "10", "3", "3.3333333333333333333333333333"},
      {Op::Div, "100", "3", "33.333333333333333333333333333"},
      {Op::Div, "-1", "3", "-0.3333333333333333333333333333"},
      {Op::Div, "1", "4", "0.25"},
      {Op::Div, "1.00", "2", "0.50"},
      {Op::Div, "1", "1.00", "1"},
      {Op::Div, "7", "2", "3.5"},
      {Op::Div, "-7", "2", "-3.5"},
      {Op::Div, "6", "-2", "-3"},
      {Op::Div, "100", "0.5", "200"},
      {Op::Div, "0", "5", "0"},
      {Op::Div, "0", "-5", "0"},
      {Op::Div, "1", "0", kNone},
      {Op::Div, "1", "0.000", kNone},
      {Op::Div, kMax, "0.1", kNone},
      {Op::Div, kMax, "1", kMax},
      {Op::Div, kMax, "3", "26409387504754779197847983445"},
      {Op::Div, kMax, "10", "7922816251426433759354395033.5"},
      {Op::Div, kMax, "-0.9999999999999999999999999999", kNone},
      {Op::Div, "0.0000000000000000000000000001", "2", "0.0000000000000000000000000000"},
      {Op::Div, "0.0000000000000000000000000003", "2", "0.0000000000000000000000000002"},
      {Op::Div, "0.0000000000000000000000000005", "2", "0.0000000000000000000000000002"},
      {Op::Div, "0.0000000000000000000000000007", "2", "0.0000000000000000000000000004"},
      {Op::Div, "1", "0.0000000000000000000000000001", "10000000000000000000000000000"},
      {Op::Div, "1", "7922816251426433759354395033.5", "0.0000000000000000000000000001"},
      {Op::Rem, "7", "3", "1"},
      {Op::Rem, "-7", "3", "-1"},
      {Op::Rem, "7", "-3", "1"},
      {Op::Rem, "-7", "-3", "-1"},
      {Op::Rem, "7.5", "2", "1.5"},
      {Op::Rem, "1", "0.3", "0.1"},
      {Op::Rem, "1.00", "3", "1.00"},
      {Op::Rem, "0.5", "7", "0.5"},
      {Op::Rem, "6", "3", "0"},
      {Op::Rem, "-6", "3", "0"},
      {Op::Rem, "5", "0", kNone},
      {Op::Rem, "10", "0.0000000000000000000000000003", "0.0000000000000000000000000001"},
      {Op::Rem, kMax, "0.7", "0.0"},
      {Op::Rem, kMax, "0.8", "0.6"},
      {Op::Rem, "0.0000000000000000000000000005", kMax, "0.0000000000000000000000000005"},
  };
  // The operation appears in a failure message as its number, Add being 0 and Rem 4, because a
  // scoped enum has no stream output of its own.
  for (const auto& c : cases)
    EXPECT_EQ(text_of(apply(c.op, dec(c.a), dec(c.b))), c.out)
        << static_cast<int>(c.op) << " " << c.a << " " << c.b;
}

// A negative zero compares equal to zero, so these cases ask for the sign directly. Each has a
// negative operand or cancels out, where a sign could be left behind on the zero.
TEST(DecimalArithmetic, ZeroResultsArePositive) {
  EXPECT_FALSE(dec("1.5").checked_sub(dec("1.5"))->is_sign_negative());
  EXPECT_FALSE(dec("-1").checked_mul(dec("0"))->is_sign_negative());
  EXPECT_FALSE(dec("0").checked_div(dec("-3"))->is_sign_negative());
  EXPECT_FALSE(dec("-6").checked_rem(dec("3"))->is_sign_negative());
}

// ---- comparison, normal form and hashing --------------------------------------------------

TEST(DecimalCompare, ByValueAcrossScales) {
  EXPECT_EQ(dec("1.0"), dec("1.00"));
  EXPECT_EQ(dec("1"), dec("1.0000000000000000000000000000"));
  EXPECT_EQ(dec("-1.50"), dec("-1.5"));
  EXPECT_EQ(dec("-0"), dec("0.000"));
  EXPECT_EQ(dec("-0.0") <=> dec("0"), std::strong_ordering::equal);
  EXPECT_LT(dec("1.5"), dec("1.50000001"));
  EXPECT_LT(dec("-2"), dec("-1.5"));
  EXPECT_LT(dec("-0.1"), dec("0"));
  EXPECT_LT(dec("0.1"), dec("0.11"));
  EXPECT_LT(dec("9"), dec("10"));
  EXPECT_LT(Decimal::min(), Decimal::max());
  // Bringing 8 to scale 28 gives 8 * 10^28, which is above 2^96, so the comparison must not depend
  // on both coefficients fitting 96 bits at a common scale.
  EXPECT_LT(dec("7.9228162514264337593543950335"), dec("8"));
  EXPECT_GT(dec(kMax), dec("79228162514264337593543950334"));
  EXPECT_EQ(dec(kMax), dec("79228162514264337593543950334.9"));  // rounds on reading
  EXPECT_NE(dec("0.0000000000000000000000000001"), dec("0"));
}

TEST(DecimalCompare, NormalizeAndHash) {
  EXPECT_EQ(dec("1.500").normalize().to_string(), "1.5");
  // Only fraction zeros are removed. The scale cannot go below 0, so the zeros of 100 stay in the
  // coefficient.
  EXPECT_EQ(dec("100").normalize().to_string(), "100");
  EXPECT_EQ(dec("100.00").normalize().to_string(), "100");
  EXPECT_EQ(dec("-0.000").normalize().to_bytes(), Decimal::zero().to_bytes());
  // Values that compare equal must hash equally, so the words come from the normal form: 1.50
  // hashes as 15 at scale 1.
  EXPECT_EQ(dec("1.5").hash_words(), dec("1.50").hash_words());
  // Here the flags word comes last, after the low, middle and high coefficient words; in the
  // stored form it comes first.
  EXPECT_EQ(dec("1.5").hash_words(), (std::array<std::uint32_t, 4>{15, 0, 0, 0x00010000}));
  EXPECT_EQ(dec("-2.000").hash_words(), (std::array<std::uint32_t, 4>{2, 0, 0, 0x80000000}));
  EXPECT_EQ(dec("0.00").hash_words(), dec("-0").hash_words());
  EXPECT_EQ(dec("0").hash_words(), (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
  EXPECT_NE(dec("1.5").hash_words(), dec("15").hash_words());
}

// ---- rounding ------------------------------------------------------------------------------

TEST(DecimalRounding, PlacesTiesToEven) {
  struct Case {
    const char* in;
    std::uint32_t places;
    const char* out;
  };
  // Ties are judged on exact decimal digits: 2.675 becomes 2.68 because 7 is odd, 2.665 becomes
  // 2.66 because 6 is even, and 2.6651 lies above the tie and goes up. Asking for more places than
  // there are adds no zeros, and a carry may lengthen the integer part, as 9.99 to 10.0 shows.
  const std::vector<Case> cases = {
      {"2.5", 0, "2"},          {"3.5", 0, "4"},         {"-2.5", 0, "-2"},
      {"-3.5", 0, "-4"},        {"2.675", 2, "2.68"},    {"2.665", 2, "2.66"},
      {"0.125", 2, "0.12"},     {"0.135", 2, "0.14"},    {"2.6651", 2, "2.67"},
      {"1.2345", 10, "1.2345"}, {"1.2345", 4, "1.2345"}, {"-0.4", 0, "0"},
      {kMax, 0, kMax},          {"9.99", 1, "10.0"},     {"7.9228162514264337593543950335", 27,
                                                          "7.922816251426433759354395034"},
  };
  for (const auto& c : cases) EXPECT_EQ(dec(c.in).round_dp(c.places).to_string(), c.out) << c.in;
  EXPECT_EQ(dec("2.5").round().to_string(), "2");
  EXPECT_EQ(dec("3.5").round().to_string(), "4");
}

TEST(DecimalRounding, TruncFloorCeil) {
  struct Case {
    const char* in;
    const char* trunc;
    const char* floor;
    const char* ceil;
  };
  // The three differ by sign: -1.5 truncates to -1, has floor -2 and ceiling -1. kMin is already
  // an integer, so its floor must not step below the range. A fraction in (-1, 0) gives a zero
  // that prints without a sign.
  const std::vector<Case> cases = {
      {"1.5", "1", "1", "2"},     {"-1.5", "-1", "-2", "-1"}, {"2.00", "2", "2", "2"},
      {"-2.00", "-2", "-2", "-2"}, {"0.1", "0", "0", "1"},     {"-0.1", "0", "-1", "0"},
      {"7", "7", "7", "7"},       {kMin, kMin, kMin, kMin},
      {"-7.9228162514264337593543950335", "-7", "-8", "-7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dec(c.in).trunc().to_string(), c.trunc) << c.in;
    EXPECT_EQ(dec(c.in).floor().to_string(), c.floor) << c.in;
    EXPECT_EQ(dec(c.in).ceil().to_string(), c.ceil) << c.in;
  }
}

TEST(DecimalRounding, SignAndIntegerTests) {
  EXPECT_EQ(dec("-1.5").abs().to_string(), "1.5");
  EXPECT_EQ(dec("1.5").neg().to_string(), "-1.5");
  EXPECT_EQ(dec("-1.5").neg().to_string(), "1.5");
  EXPECT_TRUE(Decimal::zero().neg().is_sign_negative());  // the sign is flipped, the value stays 0
  EXPECT_EQ(Decimal::zero().neg(), Decimal::zero());
  // Judged by value, not by scale: 2.00 carries two fraction digits and is still an integer.
  EXPECT_TRUE(dec("2.00").is_integer());
  EXPECT_TRUE(dec("0").is_integer());
  EXPECT_FALSE(dec("2.01").is_integer());
  EXPECT_TRUE(dec("0.000").is_zero());
  EXPECT_FALSE(dec("0.001").is_zero());
}

// ---- conversions ---------------------------------------------------------------------------

TEST(DecimalConvert, FromFloatIsTheNearestDecimal) {
  struct Case {
    double in;
    const char* out;
  };
  // The expected texts are the exact binary value cut to the digits that fit, not the shortest
  // text that reads back, so 0.1 shows its error from the 17th digit on. Trailing zeros are
  // trimmed, which is why 1e-30 gives 0 and not 28 zeros. Just below 2^96 doubles lie 2^43 apart,
  // so that row is the largest finite input in range.
  const std::vector<Case> cases = {
      {0.1, "0.1000000000000000055511151231"},
      {1.1, "1.10000000000000008881784197"},
      {1.5, "1.5"},
      {-2.0, "-2"},
      {0.0, "0"},
      {-0.0, "0"},
      {1e20, "100000000000000000000"},
      {0.25, "0.25"},
      {1e-30, "0"},
      {5e-324, "0"},
      {std::nextafter(std::ldexp(1.0, 96), 0.0), "79228162514264328797450928128"},  // 2^96 - 2^43
      {std::ldexp(1.0, 96), kNone},
      {1e29, kNone},
      {-1e300, kNone},
      {std::numeric_limits<double>::quiet_NaN(), kNone},
      {std::numeric_limits<double>::infinity(), kNone},
      {-std::numeric_limits<double>::infinity(), kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(Decimal::from_f64(c.in)), c.out) << c.in;
  EXPECT_FALSE(Decimal::from_f64(-0.0)->is_sign_negative());
}

TEST(DecimalConvert, ToFloatIsTheNearestFloat) {
  EXPECT_EQ(dec("0.1").to_f64(), 0.1);
  EXPECT_EQ(dec("1.50").to_f64(), 1.5);
  EXPECT_EQ(dec("-0.5").to_f64(), -0.5);
  EXPECT_EQ(dec("0.0000000000000000000000000001").to_f64(), 1e-28);
  EXPECT_EQ(dec(kMax).to_f64(), 7.922816251426434e28);
  EXPECT_EQ(dec("1.10000000000000008881784197").to_f64(), 1.1);
  // This is 2^53 + 1, halfway between the neighbouring doubles 2^53 and 2^53 + 2.
  EXPECT_EQ(dec("9007199254740993").to_f64(), 9007199254740992.0);  // ties to even
  EXPECT_EQ(dec("0").to_f64(), 0.0);
  // Seventeen significant digits identify a double. Even 1e-10 keeps 19 of them within 28 fraction
  // digits, so the way back must be exact for these values.
  for (double v : {0.1, 1.0 / 3, 123.456, 1e-10, -98765.4321, 1e28}) {
    EXPECT_EQ(Decimal::from_f64(v)->to_f64(), v) << v;
  }
}

TEST(DecimalConvert, Integers) {
  EXPECT_EQ(Decimal::from_i64(std::numeric_limits<std::int64_t>::min()).to_string(),
            "-9223372036854775808");
  EXPECT_EQ(Decimal::from_i64(-7).to_string(), "-7");
  EXPECT_EQ(Decimal::from_u64(std::numeric_limits<std::uint64_t>::max()).to_string(),
            "18446744073709551615");
  // The magnitude 2^63 fits only with a minus sign, so the range check has to depend on the sign.
  EXPECT_EQ(dec("-9223372036854775808").to_i64(), std::numeric_limits<std::int64_t>::min());
  // The fraction is cut off before the range check: this value is above the largest int64 but
  // truncates to it.
  EXPECT_EQ(dec("9223372036854775807.9").to_i64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(dec("9223372036854775808").to_i64(), std::nullopt);
  EXPECT_EQ(dec("-9223372036854775809").to_i64(), std::nullopt);
  EXPECT_EQ(dec("2.7").to_i64(), 2);
  EXPECT_EQ(dec("-2.7").to_i64(), -2);
  EXPECT_EQ(dec("1e19").to_i64(), std::nullopt);
  EXPECT_EQ(dec("1e19").to_u64(), 10000000000000000000ull);
  EXPECT_EQ(dec("18446744073709551616").to_u64(), std::nullopt);
  EXPECT_EQ(dec("-1").to_u64(), std::nullopt);
  // Truncates to zero and is therefore accepted, although -1 just above is refused.
  EXPECT_EQ(dec("-0.5").to_u64(), 0u);
  EXPECT_EQ(dec("3.99").to_u64(), 3u);
}

// ---- powers and roots ----------------------------------------------------------------------

TEST(DecimalPower, IntegerExponent) {
  struct Case {
    const char* base;
    std::int64_t exponent;
    const char* out;
  };
  constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
  // This exponent has no positive int64 counterpart, so checked_powi negates it in unsigned
  // arithmetic to 2^63. That is even, so -1 to this power is 1, while the odd kI64Max gives -1.
  constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
  // For 2^10 the exponent is 1010 in binary: the base is squared to 4, 16 and 256, and 4 * 256 =
  // 1024. A base below 1 is inverted first, so 0.5^-90 is 2^90. Two kinds of zero appear: 10^-30
  // returns a plain 0 because 10^30 overflows, whereas 0.5^kI64Max is rounded down product by
  // product and keeps scale 28.
  const std::vector<Case> cases = {
      {"2", 10, "1024"},
      {"1.5", 2, "2.25"},
      {"-2", 3, "-8"},
      {"-2", 4, "16"},
      {"2", -1, "0.5"},
      {"3", -2, "0.1111111111111111111111111111"},
      {"0.5", -90, "1237940039285380274899124224"},
      {"0", 0, "1"},
      {"0", 5, "0"},
      {"0", -1, kNone},
      {"10", 28, "10000000000000000000000000000"},
      {"10", 29, kNone},
      {"2", 95, "39614081257132168796771975168"},
      {"2", 96, kNone},
      {"1", kI64Max, "1"},
      {"1", kI64Min, "1"},
      {"-1", kI64Max, "-1"},
      {"-1", kI64Min, "1"},
      {"2", kI64Max, kNone},
      {"0.5", kI64Max, "0.0000000000000000000000000000"},
      {"10", -28, "0.0000000000000000000000000001"},
      {"10", -30, "0"},
      {"2", kI64Min, "0"},
      {"0.1", -28, "10000000000000000000000000000"},
      {"0.1", -29, kNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(dec(c.base).checked_powi(c.exponent)), c.out) << c.base << "^" << c.exponent;
}

TEST(DecimalPower, FloatExponent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(text_of(dec("2").checked_powf(0.5)), "1.4142135623730950488016887242");
  EXPECT_EQ(text_of(dec("4").checked_powf(0.5)), "2");
  // A whole number in the int64 range goes to checked_powi and avoids the logarithm.
  EXPECT_EQ(text_of(dec("2").checked_powf(10.0)), "1024");
  EXPECT_EQ(text_of(dec("1.1").checked_powf(2.0)), "1.21");  // integral exponents stay exact
  EXPECT_EQ(text_of(dec("-8").checked_powf(1.0 / 3)), kNone);
  EXPECT_EQ(text_of(dec("0").checked_powf(-0.5)), kNone);
  EXPECT_EQ(text_of(dec("0").checked_powf(0.5)), "0");
  // Fails in exp_fixed: 10^40.5 is about 2^134.5, so n is 134, beyond the limit of 96.
  EXPECT_EQ(text_of(dec("10").checked_powf(40.5)), kNone);
  // NaN, the infinities and 1e300 have no Decimal form, so std::pow decides: 2 gives NaN or
  // infinity and hence no result, while 0.5 gives 0.
  EXPECT_EQ(text_of(dec("2").checked_powf(nan)), kNone);
  EXPECT_EQ(text_of(dec("2").checked_powf(inf)), kNone);
  EXPECT_EQ(text_of(dec("0.5").checked_powf(inf)), "0");
  EXPECT_EQ(text_of(dec("2").checked_powf(1e300)), kNone);
  EXPECT_EQ(text_of(dec("0.5").checked_powf(1e300)), "0");
}

TEST(DecimalPower, DecimalExponent) {
  struct Case {
    const char* base;
    const char* exponent;
    const char* out;
  };
  // The exponent 0.333... falls short of 1/3, so 8 to that power is about 2 - 1.4 * 10^-28 and
  // correctly rounds to 1.999...9. Exponents of 10^28 exceed int64: a base of 1 or -1 is settled
  // by parity alone, and for base 2 the product y ln x passes 256, giving no result or, when
  // negative, zero.
  const std::vector<Case> cases = {
      {"4", "0.5", "2"},
      {"2", "0.5", "1.4142135623730950488016887242"},
      {"2", "-0.5", "0.7071067811865475244008443621"},
      {"10", "28.5", "31622776601683793319988935444"},
      {"10", "-28.5", "0"},
      {"2.718281828459045235360287471", "1.5", "4.4816890703380648226020554592"},
      {"8", "0.3333333333333333333333333333", "1.9999999999999999999999999999"},
      {"1.5", "2.00", "2.25"},
      {"-2", "3.0", "-8"},
      {"-8", "0.5", kNone},
      {"0", "0.5", "0"},
      {"0", "-0.5", kNone},
      {"0", "0.0", "1"},
      {"2", "100.5", kNone},
      {"1.00", "10000000000000000000000000000", "1"},
      {"2", "10000000000000000000000000000", kNone},
      {"2", "-10000000000000000000000000000", "0"},
      {"-1", "10000000000000000000000000000", "1"},
      {"-1", "10000000000000000000000000001", "-1"},
      {"0.5", "0.5", "0.7071067811865475244008443621"},
      {kMax, "0.5", "281474976710656"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(dec(c.base).checked_powd(dec(c.exponent))), c.out) << c.base << "^" << c.exponent;
}

TEST(DecimalPower, SquareRoot) {
  struct Case {
    const char* in;
    const char* out;
  };
  // For 2 the scale 28 works at once: the root of 2 * 10^56 has 29 digits and fits. For kMax the
  // scaled operand overflows 192 bits until the scale is down to 14; the true root is 2^48 less
  // about 1.8 * 10^-15, which rounds to 2^48 there. Zero is tested before the sign, so -0.00 gives
  // 0 and not an empty result.
  const std::vector<Case> cases = {
      {"2", "1.4142135623730950488016887242"},
      {"3", "1.7320508075688772935274463415"},
      {"16", "4"},
      {"0.25", "0.5"},
      {"0.0000000000000000000000000001", "0.00000000000001"},
      {"0.000000000000000000000000001", "0.0000000000000316227766016838"},
      {"0", "0"},
      {"-0.00", "0"},
      {kMax, "281474976710656"},
      {"1e28", "100000000000000"},
      {"-1", kNone},
      {"-0.0000000000000000000000000001", kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(dec(c.in).sqrt()), c.out) << c.in;
}

}  // namespace engine_sql_value_decimal_test
}  // namespace tolvane::sql
