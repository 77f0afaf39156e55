// Duration literals: input -> outcome, and the duration parse entry.
#include "engine/syn/literal/duration_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/duration.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_duration_literal_test {

using test::rec_at;
using test::run_table;

// Result for input with no leading digit. A sign is not a digit, so "-1h" ends here too. The
// message keeps its integer wording and does not become "a duration".
constexpr const char* kEmptyNumber = "rec Failed to parse '' as an integer: cannot parse integer from empty string.";

TEST(DurationLiteral, Table) {
  // Rows pair an input with its printed outcome; after "|" stands the text left unread. "1h5"
  // misses at column 3, not at its end: the part "5" has no unit, so the list stops after "1h" and
  // the ending check rejects the digit. In "18446744073709551615s999999999ns1ns1h" the second part
  // reaches the exact maximum, the third overflows through the carry and the fourth through the
  // seconds, and both leave the maximum in place.
  run_table("duration_literal", duration_literal,
            {
                {"1h30m", "ok 5400s 0ns | "},
                {"30m1h", "ok 5400s 0ns | "},
                {"1h1h", "ok 7200s 0ns | "},
                {"250ms", "ok 0s 250000000ns | "},
                {"1500ms", "ok 1s 500000000ns | "},
                {"999999999999ns", "ok 999s 999999999ns | "},
                {"5us", "ok 0s 5000ns | "},
                {"5\u00b5s", "ok 0s 5000ns | "},
                {"1500001us", "ok 1s 500001000ns | "},
                {"1y", "ok 31536000s 0ns | "},
                {"1w", "ok 604800s 0ns | "},
                {"2d", "ok 172800s 0ns | "},
                {"0s", "ok 0s 0ns | "},
                {"5m", "ok 300s 0ns | "},
                {"5ms", "ok 0s 5000000ns | "},
                {"5m5s", "ok 305s 0ns | "},
                {"1s999999999ns1ns", "ok 2s 0ns | "},
                {"007s", "ok 7s 0ns | "},
                // The largest seconds, and saturation beyond them.
                {"18446744073709551615s", "ok 18446744073709551615s 0ns | "},
                {"18446744073709551615s1s", "ok 18446744073709551615s 999999999ns | "},
                {"18446744073709551615s999999999ns1ns1h", "ok 18446744073709551615s 999999999ns | "},
                // What may follow: not consumed.
                {"1h 30m", "ok 3600s 0ns |  30m"},
                {"1h)", "ok 3600s 0ns | )"},
                {"1h,", "ok 3600s 0ns | ,"},
                {"1h;", "ok 3600s 0ns | ;"},
                {"1h.x", "ok 3600s 0ns | .x"},
                {"1h/* c */", "ok 3600s 0ns | /* c */"},
                // Not durations.
                {"5\u03bcs", rec_at(2, "a duration")},
                {"5mins", rec_at(3, "a duration")},
                {"5H", rec_at(2, "a duration")},
                {"1.5h", rec_at(2, "a duration")},
                {"1h5", rec_at(3, "a duration")},
                {"1h[0]", rec_at(3, "a duration")},
                {"1h'", rec_at(3, "a duration")},
                {"5", rec_at(2, "a duration")},
                // A duration too long to hold is an error, never some other value.
                {"10000000000000000000m",
                 "fail Failed to parse '10000000000000000000' as an integer: number too large to fit in target type."},
                {"30500568904944w",
                 "fail Failed to parse '30500568904944' as an integer: number too large to fit in target type."},
                {"9999999999999999999y",
                 "fail Failed to parse '9999999999999999999' as an integer: number too large to fit in target type."},
                {"1h9999999999999999999y",
                 "fail Failed to parse '9999999999999999999' as an integer: number too large to fit in target type."},
                {"30500568904943w", "ok 18446744073709526400s 0ns | "},
                // Missing numbers keep the integer error; too large ones fail once a unit follows.
                {"h", kEmptyNumber},
                {"", kEmptyNumber},
                {"-1h", kEmptyNumber},
                {"18446744073709551616s",
                 "fail Failed to parse '18446744073709551616' as an integer: number too large to fit in target type."},
                // A word going on after the unit is no unit: the text may be a number of another kind.
                {"18446744073709551616dec",
                 "rec Failed to parse '18446744073709551616' as an integer: number too large to fit in target type."},
                {"30500568904944wx", "rec Failed to parse '30500568904944' as an integer: number too large to fit in target type."},
                {"18446744073709551616",
                 "rec Failed to parse '18446744073709551616' as an integer: number too large to fit in target type."},
            });
}

TEST(DurationLiteral, PartReadsOneNumberAndUnit) {
  // The part rule alone does no ending check, so "1h30m" succeeds with "30m" left for the next
  // call. "3x" misses at column 2, just behind the digits, where no unit matches.
  run_table("duration_part", duration_part,
            {
                {"1h30m", "ok 3600s 0ns | 30m"},
                {"3ms", "ok 0s 3000000ns | "},
                {"3x", rec_at(2)},
            });
}

// The literal accepts a space after "1h" and leaves the rest unread, so it is the entry function
// that turns the leftover " 30m" into an error.
TEST(DurationLiteral, ParseEntryNeedsTheWholeText) {
  const auto ok = parse_duration("1h30m");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (sql::Duration{5400, 0}));
  EXPECT_EQ(parse_duration("1h 30m").error().to_string(), "The SQL query was not parsed fully");
  // "m" is taken as minutes, so the error points at the "ins" left behind it, in column 3, and not
  // at the number.
  EXPECT_EQ(parse_duration("5mins").error().to_string(),
            "Parse error: Failed to parse query at line 1 column 3 expected a duration\n"
            "  |\n"
            "1 | 5mins\n"
            "  |   ^ \n");
}

TEST(DurationLiteral, SaturatingAdd) {
  constexpr sql::Duration kMax{UINT64_MAX, 999'999'999};
  // The nanos add up to 1'100'000'000: one second is carried into 1 + 2, and 100'000'000 remain.
  EXPECT_EQ(duration_saturating_add({1, 600'000'000}, {2, 500'000'000}), (sql::Duration{4, 100'000'000}));
  // Reaches the maximum exactly, with no carry and no clamping.
  EXPECT_EQ(duration_saturating_add({UINT64_MAX, 0}, {0, 999'999'999}), kMax);
  // One nanosecond more than the row above: the nanos hit 1'000'000'000 while the seconds are
  // full, so the carry branch must clamp.
  EXPECT_EQ(duration_saturating_add({UINT64_MAX, 1}, {0, 999'999'999}), kMax);
  EXPECT_EQ(duration_saturating_add(kMax, {}), kMax);
  // Here the carry lands exactly on the largest seconds count. That still fits, so the result
  // keeps 0 nanos and must not jump to the clamped value with 999'999'999.
  EXPECT_EQ(duration_saturating_add({UINT64_MAX - 1, 500'000'000}, {0, 500'000'000}), (sql::Duration{UINT64_MAX, 0}));
}

}  // namespace engine_syn_literal_duration_literal_test
}  // namespace tolvane::syn
