/*
 * Pins the behaviour of numbers across the three kinds: order and equality, hash bytes, text,
 * conversions, checked arithmetic and list statistics. Most tests walk a table of cases built with
 * the helpers I, F and D, and compare the outcome with a literal. The shown overloads turn a
 * number or a result into one string that carries kind, value and error message, so a result of
 * the right value but the wrong kind still fails. The hash test collects the raw bytes through its
 * own Hasher.
 */
#include "engine/sql/value/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/err/result.h"

namespace tolvane::sql {
namespace engine_sql_value_number_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The parameter type fixes the kind: I(2) is an Int and F(10) a Float, though both literals are
// plain ints.
Number I(std::int64_t v) { return Number(v); }
Number F(double v) { return Number(v); }
// Keeps the scale as written, so D("1.50") and D("1.5") are equal but print differently. A literal
// that does not parse fails the test and becomes zero, which lets the rest of the table run.
Number D(std::string_view text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return Number(d.value_or(Decimal::zero()));
}

// A number's kind and text, so one string pins both ("Int 3", "Float 2.57f", "Decimal 1.50dec").
std::string shown(const Number& n) {
  // Indexed by the variant index, so the entries must stay in the order Int, Float, Decimal.
  static constexpr const char* kKinds[] = {"Int ", "Float ", "Decimal "};
  return kKinds[n.index()] + number_display(n);
}
// Folds success and failure into one string, so a single table column can expect either. The
// "error: " prefix cannot be mistaken for one of the kind names.
std::string shown(const Result<Number>& r) {
  return r ? shown(*r) : "error: " + r.error().to_string();
}

// Appends across writes, so a test sees the whole stream however it is split up. Hasher's
// destructor is protected and not virtual, so a sink is held by its own type and not deleted
// through the base.
struct ByteSink final : Hasher {
  std::vector<std::uint8_t> bytes;
  void write(std::span<const std::uint8_t> b) override { bytes.insert(bytes.end(), b.begin(), b.end()); }
};
// Uses a fresh sink per number, so the bytes of two calls can be compared directly.
std::vector<std::uint8_t> hash_bytes(const Number& n) {
  ByteSink sink;
  number_hash(n, sink);
  return sink.bytes;
}

// Gives the order as text, so that a failure prints a readable sign.
const char* order_name(std::weak_ordering o) {
  if (o < 0) return "<";
  if (o > 0) return ">";
  return "=";
}

TEST(NumberCompare, OrdersAndEqualsAcrossKinds) {
  // Negating flips the sign bit, which moves the NaN from the top of the total order to the
  // bottom, below -inf.
  const double neg_nan = -kNaN;
  // The 9007199254740993 rows are 2^53 + 1: against a Float it rounds to 2^53 and is equal,
  // against a Decimal it stays exact and is greater.
  struct Case {
    Number a, b;
    const char* order;
  } cases[] = {
      {I(1), F(1.0), "="},
      {I(0), F(-0.0), "="},
      {F(0.0), F(-0.0), "="},
      {F(kNaN), F(kInf), ">"},
      {F(kNaN), F(kNaN), "="},
      {F(neg_nan), F(-kInf), "<"},
      {F(-kInf), I(kMin), "<"},
      {I(2), D("2.0"), "="},
      {D("1.0"), D("1.00"), "="},
      {D("0.1"), F(0.1), "="},
      {I(9007199254740993), F(9007199254740992.0), "="},
      {I(9007199254740993), D("9007199254740992"), ">"},  // exact without a float
      {I(-3), I(2), "<"},
      {D("-0.5"), I(0), "<"},
      {F(1.5), D("1.25"), ">"},
      {F(kInf), D("79228162514264337593543950335"), ">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.a) + " vs " + shown(c.b));
    EXPECT_STREQ(order_name(number_cmp(c.a, c.b)), c.order);
    // Swapping the operands must mirror the sign, which catches a comparison that treats its two
    // sides differently.
    EXPECT_STREQ(order_name(number_cmp(c.b, c.a)),
                 c.order[0] == '=' ? "=" : (c.order[0] == '<' ? ">" : "<"));
    EXPECT_TRUE(number_partial_cmp(c.a, c.b) != std::partial_ordering::unordered);
    EXPECT_EQ(number_eq(c.a, c.b), c.order[0] == '=');  // equality agrees with the order
  }
  // NaNs order by their bit patterns.
  const double nan2 = std::bit_cast<double>(std::bit_cast<std::uint64_t>(kNaN) + 1);
  EXPECT_STREQ(order_name(number_cmp(F(kNaN), F(nan2))), "<");
  // Bitwise equality tells the two payloads apart, in step with the order above.
  EXPECT_FALSE(number_eq(F(kNaN), F(nan2)));
}

TEST(NumberHash, EqualNumbersFeedEqualBytes) {
  EXPECT_EQ(hash_bytes(D("1.5")), hash_bytes(D("1.50")));
  EXPECT_EQ(hash_bytes(I(1)), hash_bytes(F(1.0)));
  EXPECT_EQ(hash_bytes(I(1)), hash_bytes(D("1")));
  // 1.0 is 0x3ff0000000000000, fed with the lowest byte first. This pins the actual bytes, where
  // the other checks compare two hashes with each other.
  EXPECT_EQ(hash_bytes(F(1.0)), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
  EXPECT_EQ(hash_bytes(F(-0.0)), hash_bytes(I(0)));
  EXPECT_EQ(hash_bytes(D("-0")), hash_bytes(F(0.0)));
  // Equality across kinds is not transitive; the hash still agrees with every equal pair.
  const std::int64_t big = std::int64_t{1} << 53;
  // States the premise before the hashes are compared: 2^53 + 1 has no binary64 of its own and
  // rounds to 2^53.
  ASSERT_TRUE(number_eq(I(big + 1), F(static_cast<double>(big))));
  EXPECT_EQ(hash_bytes(I(big + 1)), hash_bytes(F(static_cast<double>(big))));
  EXPECT_EQ(hash_bytes(I(big)), hash_bytes(F(static_cast<double>(big))));
  // Guards against a hash that feeds the same bytes for every number, which would pass all the
  // equality checks.
  EXPECT_NE(hash_bytes(I(1)), hash_bytes(I(2)));
}

TEST(NumberText, DisplayAndPlainText) {
  // The Float rows reach each way of placing the point. 1e21 has the digit "1" and point 22, so 21
  // zeros follow; 1.5e-7 has "15" and point -6, so six zeros lead; 1.5 has the point inside its
  // digits.
  struct Case {
    Number n;
    const char* display;
    const char* plain;
  } cases[] = {
      {I(-7), "-7", "-7"},
      {I(kMin), "-9223372036854775808", "-9223372036854775808"},
      {F(100.0), "100f", "100"},
      {F(0.5), "0.5f", "0.5"},
      {F(1.5), "1.5f", "1.5"},
      {F(0.1), "0.1f", "0.1"},
      {F(-0.0), "-0f", "-0"},
      {F(1e21), "1000000000000000000000f", "1000000000000000000000"},
      {F(1.5e-7), "0.00000015f", "0.00000015"},
      {F(kNaN), "NaN", "NaN"},
      {F(kInf), "inf", "inf"},
      {F(-kInf), "-inf", "-inf"},
      {D("10.00"), "10.00dec", "10.00"},
      {D("-1.50"), "-1.50dec", "-1.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_display(c.n), c.display);
    EXPECT_EQ(number_plain_text(c.n), c.plain);
  }
}

TEST(NumberConvert, AsUsize) {
  // Overflow differs by kind: Float 1e30 saturates at 2^64 - 1, while the Decimal 2^64 gives 0. A
  // negative Int is neither clamped nor refused, so -1 reads as the largest index.
  struct Case {
    Number n;
    std::uint64_t want;
  } cases[] = {
      {I(-1), 18446744073709551615ull}, {I(5), 5},          {F(-3.7), 0},
      {F(3.7), 3},                      {F(kNaN), 0},       {F(1e30), 18446744073709551615ull},
      {F(kInf), 18446744073709551615ull}, {D("-1"), 0},     {D("-0.5"), 0},
      {D("42.9"), 42},                  {D("18446744073709551616"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(number_as_usize(c.n), c.want) << shown(c.n);
}

TEST(NumberConvert, Fixed) {
  // The Decimal rows are exact ties settled towards the even digit: 2.345 goes down to 2.34 and
  // 2.355 up to 2.36. Asking 1.5 for 4 places adds no zeros.
  struct Case {
    Number n;
    std::uint32_t places;
    const char* want;
  } cases[] = {
      {F(2.5), 0, "Int 2"},  // the platform's tie rule (exact halves to even)
      {F(2.7), 0, "Int 3"},
      {F(-2.7), 0, "Int -3"},
      {F(2.567), 2, "Float 2.57f"},
      {I(5), 3, "Int 5"},
      {F(kNaN), 0, "Float NaN"},
      {F(-kInf), 2, "Float -inf"},
      {F(0.1), 4000000000u, "Float 0.1f"},  // huge place counts stay bounded
      {D("2.345"), 2, "Decimal 2.34dec"},
      {D("2.355"), 2, "Decimal 2.36dec"},
      {D("1.5"), 4, "Decimal 1.5dec"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(number_fixed(c.n, c.places)), c.want) << shown(c.n) << " " << c.places;
  // Too big for an Int: read back as a float.
  const Number big = number_fixed(F(1e300), 0);
  // An ASSERT, because std::get<1> below would throw on another kind.
  ASSERT_EQ(big.index(), 1u);
  EXPECT_EQ(std::get<1>(big), 1e300);
}

TEST(NumberArith, ResultKindsAndErrors) {
  // The wanted error texts also pin the operand form: plain digits when both sides are Ints or
  // both Decimals, suffixed text for a mixed pair, as in '1' and '0dec'. Int division is checked
  // with a negative on either side, since -7 / 2 must truncate to -3 and not floor to -4.
  struct Case {
    char op;
    Number a, b;
    const char* want;
  } cases[] = {
      {'+', I(1), I(2), "Int 3"},
      {'+', I(kMax), I(1),
       "error: Cannot perform addition with '9223372036854775807' and '1'"},
      {'-', I(kMin), I(1),
       "error: Cannot perform subtraction with '-9223372036854775808' and '1'"},
      {'*', I(kMax), I(2),
       "error: Cannot perform multiplication with '9223372036854775807' and '2'"},
      {'*', I(kMin), I(-1),
       "error: Cannot perform multiplication with '-9223372036854775808' and '-1'"},
      {'/', I(kMin), I(-1),
       "error: Cannot perform division with '-9223372036854775808' and '-1'"},
      {'/', I(5), I(0), "error: Cannot perform division with '5' and '0'"},
      {'/', I(7), I(2), "Int 3"},
      {'/', I(-7), I(2), "Int -3"},
      {'/', I(7), I(-2), "Int -3"},
      {'/', I(5), F(0.0), "Float inf"},
      {'/', F(0.0), I(0), "Float NaN"},
      {'+', I(1), F(2.5), "Float 3.5f"},
      {'*', F(1e308), F(10), "Float inf"},
      {'-', F(0.5), I(1), "Float -0.5f"},
      {'/', D("1"), D("0"), "error: Cannot perform division with '1' and '0'"},
      {'/', I(1), D("0"), "error: Cannot perform division with '1' and '0dec'"},
      {'/', F(1.5), D("0"), "error: Cannot perform division with '1.5f' and '0dec'"},
      // a float meets a decimal by its shortest text; one with no decimal fails
      {'+', F(0.1), D("0.1"), "Decimal 0.2dec"},
      {'-', D("0.3"), F(0.1), "Decimal 0.2dec"},
      {'*', F(1.1), D("3"), "Decimal 3.3dec"},
      {'/', D("1"), F(0.2), "Decimal 5dec"},
      {'+', F(-2.5e-7), D("1"), "Decimal 0.99999975dec"},
      {'+', F(1e20), D("0"), "Decimal 100000000000000000000dec"},
      {'+', F(kNaN), D("2"), "error: Cannot perform addition with 'NaN' and '2dec'"},
      {'-', D("2"), F(kInf), "error: Cannot perform subtraction with '2dec' and 'inf'"},
      {'*', F(1e30), D("1"), "error: Cannot perform multiplication with '1000000000000000000000000000000f' and '1dec'"},
      {'/', D("1"), F(-kInf), "error: Cannot perform division with '1dec' and '-inf'"},
      {'+', I(1), D("0.5"), "Decimal 1.5dec"},
      {'-', D("2.50"), F(0.5), "Decimal 2.00dec"},
      {'*', D("79228162514264337593543950335"), I(2),
       "error: Cannot perform multiplication with '79228162514264337593543950335dec' and '2'"},
      {'+', D("79228162514264337593543950335"), D("1"),
       "error: Cannot perform addition with '79228162514264337593543950335' and '1'"},
      {'/', D("1"), D("3"), "Decimal 0.3333333333333333333333333333dec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.a) + " " + c.op + " " + shown(c.b));
    // Any character other than '+', '-' and '*' runs the division, so a new operator needs its own
    // branch here.
    Result<Number> r = c.op == '+'   ? number_try_add(c.a, c.b)
                       : c.op == '-' ? number_try_sub(c.a, c.b)
                       : c.op == '*' ? number_try_mul(c.a, c.b)
                                     : number_try_div(c.a, c.b);
    EXPECT_EQ(shown(r), c.want);
    if (c.op == '/') {
      // Both division entry points must agree on every row, error texts included.
      EXPECT_EQ(shown(number_div(c.a, c.b)), c.want);
    }
  }
  // The table sees errors only as text; this checks that the error also holds the TryAdd type
  // callers can look up.
  auto r = number_try_add(I(kMax), I(1));
  ASSERT_FALSE(r);
  ASSERT_NE(r.error().get_if<err::TryAdd>(), nullptr);
}

TEST(NumberArith, Powers) {
  // The edge is the Int range: 2^63 does not fit but (-2)^63 is exactly the minimum. Its exponent
  // has six one bits, the last using the square 2^32; one more squaring would overflow, so the
  // loop has to stop there. The kind follows the base: Decimal 4 to Float 0.5 stays a Decimal,
  // while Int 4 to Decimal 0.5 goes through std::pow and gives a Float.
  struct Case {
    Number base, exp;
    const char* want;
  } cases[] = {
      {I(2), I(62), "Int 4611686018427387904"},
      {I(2), I(63), "error: Cannot raise the value '2' with '63'"},
      {I(-2), I(63), "Int -9223372036854775808"},
      {I(2), I(-1), "error: Cannot raise the value '2' with '-1'"},
      {I(3), I(4294967296), "error: Cannot raise the value '3' with '4294967296'"},
      {I(2), I(4294967295), "error: Cannot raise the value '2' with '4294967295'"},
      {I(0), I(0), "Int 1"},
      {I(0), I(5), "Int 0"},
      {I(0), I(-1), "error: Cannot raise the value '0' with '-1'"},
      {I(-1), I(-3), "Int -1"},
      {I(-1), I(kMin), "Int 1"},
      {I(1), I(kMin), "Int 1"},
      {I(7), I(0), "Int 1"},
      {I(2), F(0.5), "Float 1.4142135623730951f"},
      {I(4), D("0.5"), "Float 2f"},
      {F(2.0), I(10), "Float 1024f"},
      {F(kNaN), I(1), "Float NaN"},
      {F(-8.0), F(1.0 / 3.0), "Float NaN"},
      {D("1.5"), I(2), "Decimal 2.25dec"},
      {D("4"), F(0.5), "Decimal 2dec"},
      {D("1.21"), F(0.5), "Decimal 1.1dec"},
      {D("0"), I(-1), "error: Cannot raise the value '0' with '-1'"},
      {D("79228162514264337593543950335"), D("2"),
       "error: Cannot raise the value '79228162514264337593543950335' with '2'"},
      {D("-8"), F(0.5), "error: Cannot raise the value '-8' with '0.5'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.base) + " ** " + shown(c.exp));
    EXPECT_EQ(shown(number_try_pow(c.base, c.exp)), c.want);
  }
}

TEST(NumberArith, Negation) {
  EXPECT_EQ(shown(number_try_neg(I(kMin))), "error: Cannot negate the value '-9223372036854775808'");
  // The largest Int has a negative counterpart, one above the minimum, so negation fails for the
  // minimum alone.
  EXPECT_EQ(shown(number_try_neg(I(kMax))), "Int -9223372036854775807");
  // Pins the flip of the sign bit; computing 0 - x would give 0.0 here.
  EXPECT_EQ(shown(number_try_neg(F(0.0))), "Float -0f");
  EXPECT_EQ(shown(number_try_neg(F(-kInf))), "Float inf");
  EXPECT_EQ(shown(number_try_neg(D("1.50"))), "Decimal -1.50dec");
  // A quiet NaN with a recognisable payload, to show that negation leaves the other bits alone.
  const double payload = std::bit_cast<double>(0x7ff8000000000123ull);
  const auto neg = number_try_neg(F(payload));
  ASSERT_TRUE(neg);
  // Compared as bits, since a NaN is unequal to itself as a double. The leading 7 becomes f, which
  // is the sign bit alone.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<1>(*neg)), 0xfff8000000000123ull);
}

TEST(NumberStats, MedianPercentileTrimean) {
  const std::vector<Number> empty;
  // The lists are written in ascending order because the statistics do not sort.
  const std::vector<Number> four{I(1), I(2), I(3), I(4)};
  const std::vector<Number> mixed{I(1), F(2.5), D("4")};
  EXPECT_TRUE(std::isnan(median(empty)));
  EXPECT_EQ(median(four), 2.5);
  EXPECT_EQ(median(mixed), 2.5);
  // For p = 75 over four elements the rank is 75 * 3 * 0.01 = 2.25, so the result is 3 + 0.25 * (4
  // - 3) = 3.25. p = 0 and p = 100 land on the first and last element, and anything outside gives
  // NaN.
  struct Case {
    Number p;
    double want;  // NaN: expect NaN
  } cases[] = {
      {I(50), 2.5}, {I(0), 1.0},   {I(100), 4.0},  {F(100.0), 4.0}, {I(101), kNaN},
      {I(-1), kNaN}, {F(kNaN), kNaN}, {D("25"), 1.75}, {I(75), 3.25},
  };
  for (const auto& c : cases) {
    const double got = percentile(four, c.p);
    // A wanted NaN needs its own check, because EXPECT_EQ on two NaNs fails.
    if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << shown(c.p);
    else EXPECT_EQ(got, c.want) << shown(c.p);
  }
  EXPECT_TRUE(std::isnan(percentile(empty, I(50))));
  // With one element the rank is 0 for any valid p, so there is no neighbour to interpolate with.
  EXPECT_EQ(percentile(std::vector<Number>{I(9)}, I(50)), 9.0);
  // The quartiles 1.75 and 3.25 have the midpoint 2.5, which averaged with the median 2.5 gives
  // 2.5 again.
  EXPECT_EQ(trimean(four), 2.5);
  EXPECT_TRUE(std::isnan(trimean(empty)));
}

}  // namespace engine_sql_value_number_test
}  // namespace tolvane::sql
