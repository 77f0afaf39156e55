// Number literals and the plain integer readers: input -> outcome.
#include "engine/syn/literal/number_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/number.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_number_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// Each row pairs an input with the printed outcome: kind and value, then after the bar the text
// left unread. Columns count from 1, so "10.x" is refused at 4, once "10." has been read. rec_at
// rows let another alternative try the text; fail_at rows end the parse, which is why "10F" and
// "1ex" differ although both stop at column 3.
TEST(NumberLiteral, Table) {
  // The integer limits are tested on both sides. 9223372036854775808 is one above the largest Int,
  // so it fails bare, yet with "f" the same digits convert as a Float. Exponents out of range are
  // no error: 1e400 gives inf and 1e-400 gives 0.
  run_table("number_literal", number_literal,
            {
                {"10", "ok int 10 | "},
                {"-10", "ok int -10 | "},
                {"+10", "ok int 10 | "},
                {"007", "ok int 7 | "},
                {"10.5", "ok float 10.5 | "},
                {"1.", "ok float 1 | "},
                {".5", "ok float 0.5 | "},
                {"-.5", "ok float -0.5 | "},
                {"1e3", "ok float 1000 | "},
                {"1E3", "ok float 1000 | "},
                {"2.5e-3", "ok float 0.0025 | "},
                {"1e+2", "ok float 100 | "},
                {"10f", "ok float 10 | "},
                {"1.5f", "ok float 1.5 | "},
                {"10dec", "ok dec 10 | "},
                {"1.5dec", "ok dec 1.5 | "},
                {"-1.50dec", "ok dec -1.50 | "},
                {"1e3dec", "ok dec 1000 | "},
                {"9223372036854775807", "ok int 9223372036854775807 | "},
                {"-9223372036854775808", "ok int -9223372036854775808 | "},
                {"9223372036854775808",
                 "fail Failed to parse '9223372036854775808' as an integer: number too large to fit in target type."},
                {"-9223372036854775809",
                 "fail Failed to parse '-9223372036854775809' as an integer: number too small to fit in target type."},
                {"9223372036854775808f", "ok float 9223372036854776000 | "},
                {"1e400", "ok float inf | "},
                {"-1e400", "ok float -inf | "},
                {"1e-400", "ok float 0 | "},
                {"1e999999999999999999999", "ok float inf | "},
                // A missing exponent ends the parse.
                {"1e", fail_at(3)},
                {"1e+", fail_at(4)},
                {"1ex", fail_at(3)},
                // No suffix matches and the ending refuses the letter: recoverable.
                {"10F", rec_at(3)},
                {"10x", rec_at(3)},
                {"1d", rec_at(2)},
                {"1_000", rec_at(2)},
                {"10.x", rec_at(4)},
                {"nan", rec_at(1)},
                {"NaN", rec_at(1)},
                {"+", rec_at(1)},
                {".", rec_at(1)},
                {"-", rec_at(1)},
                {"", rec_at(1)},
                // What may follow.
                {"10 f", "ok int 10 |  f"},
                {"10)", "ok int 10 | )"},
                {"10,", "ok int 10 | ,"},
                {"10'", "ok int 10 | '"},
                {"10[0]", "ok int 10 | [0]"},
                {"10/* c */", "ok int 10 | /* c */"},
                {"10..20", "ok float 10 | .20"},
                {"1e3.5", "ok float 1000 | .5"},
                // The mantissa takes the first dot: the Float 1, then ".5".
                {"1..5", "ok float 1 | .5"},
            });
}

// Thirty-two nines do not fit the decimal type, and since the suffix has already settled the kind,
// the outcome is a failure and not a recoverable miss.
TEST(NumberLiteral, DecimalErrorsCarryTheirReason) {
  const std::string text = "99999999999999999999999999999999dec";
  auto r = number_literal(text);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_failure());
  EXPECT_EQ(r.error().error.kind(), ParseErrorKind::BadDecimal);
  // The message quotes the digits without their "dec". Only the beginning is compared, so the
  // wording of the reason after the colon may change freely.
  EXPECT_TRUE(test::error_message(r.error().error, text).starts_with("Failed to parse '99999999999999999999999999999999' as decimal: "));
}

// Unlike number_literal, these readers ask for no number ending: they stop at the first character
// that is no digit and leave it to the caller.
TEST(NumberLiteral, IntegerReaders) {
  // 18446744073709551615 is the largest 64-bit value and is taken even with "x" behind it; one
  // more is a recoverable miss at column 1, not a failure. A sign is refused.
  run_table("unsigned_integer", unsigned_integer,
            {
                {"0", "ok 0 | "},
                {"18446744073709551615x", "ok 18446744073709551615 | x"},
                {"18446744073709551616", rec_at(1)},
                {"-1", rec_at(1)},
                {"", rec_at(1)},
            });
  // The negative range reaches one further than the positive, so 9223372036854775808 is read only
  // with its minus. A lone "-" is reported at column 1, before the sign, not after it.
  run_table("signed_integer", signed_integer,
            {
                {"+42", "ok 42 | "},
                {"-42.5", "ok -42 | .5"},
                {"-9223372036854775808", "ok -9223372036854775808 | "},
                {"9223372036854775808", rec_at(1)},
                {"-", rec_at(1)},
                {"x", rec_at(1)},
            });
}

}  // namespace engine_syn_literal_number_literal_test
}  // namespace tolvane::syn
