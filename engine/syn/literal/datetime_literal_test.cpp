// Quoted date-time literals, the text inside the quotes and the date-time parse entry.
#include "engine/syn/literal/datetime_literal.h"

#include <gtest/gtest.h>

#include "engine/sql/value/datetime.h"
#include "engine/syn/expr/prefix.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_literal_datetime_literal_test {

using test::fail_at;
using test::rec_at;
using test::run_table;

// 2024-01-02T03:04:05Z
constexpr const char* kJan2 = "ok 1704164645s 0ns | ";

// Columns include the two characters of the prefix. A text of the right shape that names no
// instant is reported behind the whole text: February 30 and hour 24 both give 23, the closing
// quote. An offset of 24 hours is reported at its sign, column 22. Offsets are taken off to reach
// UTC, so 04:04:05+01:00 and 00:04:05-03:00 are both 03:04:05Z.
TEST(DatetimeLiteral, Table) {
  run_table("datetime_literal", datetime_literal,
            {
                {"d'2024-01-02T03:04:05Z'", kJan2},
                {"'2024-01-02T03:04:05Z'", kJan2},
                {"d\"2024-01-02T03:04:05Z\"", kJan2},
                {"\"2024-01-02T03:04:05Z\"", kJan2},
                {"d'2024-01-02T03:04:05Z' + 1", "ok 1704164645s 0ns |  + 1"},
                {"d'2024-01-02T03:04:05.25Z'", "ok 1704164645s 250000000ns | "},
                {"d'2024-01-02T03:04:05.000000001Z'", "ok 1704164645s 1ns | "},
                {"d'2024-01-02T04:04:05+01:00'", kJan2},
                {"'2024-01-02T00:04:05-03:00'", kJan2},
                {"d'2016-12-31T23:59:59.999999999Z'", "ok 1483228799s 999999999ns | "},
                // After the prefix every error is final; in plain quotes it is recoverable (the
                // double-quote form, tried last, then misses at the start).
                {"d'2024-13-02T03:04:05Z'", "fail Failed to parse '13' as a bounded integer with bounds[1...12]"},
                {"'2024-13-02T03:04:05Z'", rec_at(1)},
                {"d'2024-01-02'", fail_at(13)},
                {"'2024-01-02'", rec_at(1)},
                {"d'2024-01-02T03:04:05Z", fail_at(23)},
                {"d'2024-01-02T03:04:05Z\"", fail_at(23)},
                {"d'2024-02-30T00:00:00Z'", fail_at(23)},
                {"'2024-02-30T00:00:00Z'", rec_at(1)},
                {"d'2024-01-02T24:00:00Z'", fail_at(23)},
                {"d'2024-01-02T03:04:05+24:00'", fail_at(22)},
                {"d'2024-01-02t03:04:05Z'", fail_at(13)},
                {"d'2024-01-02T03:04:05z'", fail_at(22)},
                {"d'hello'", fail_at(3)},
                {"'hello'", rec_at(1)},
                {"d\"2024-01-02T03:04:05Z'", fail_at(23)},
                {"\"2024-13-02T03:04:05Z\"", "rec Failed to parse '13' as a bounded integer with bounds[1...12]"},
                // The prefix is byte for byte.
                {"D'2024-01-02T03:04:05Z'", rec_at(1)},
                {"d '2024-01-02T03:04:05Z'", rec_at(1)},
                {"", rec_at(1)},
            });
}

// Only the wording of the expectation is added; the place and the kind of error stay as the
// literal gave them, recoverable at 1 without the prefix and final at 3 with it.
TEST(DatetimeLiteral, ExpectDatetimeNamesWhatWasExpected) {
  run_table("expect_datetime", expect_datetime,
            {
                {"'hello'", rec_at(1, "a datetime")},
                {"d'hello'", fail_at(3, "a datetime")},
                {"d'2024-01-02T03:04:05Z'", kJan2},
            });
}

TEST(DatetimeLiteral, TextForms) {
  // The form used inside quotes needs a time, so a date alone misses at 11, behind its ten
  // characters. The closing quote is not its concern and stays in the rest.
  run_table("datetime_raw", datetime_raw,
            {
                {"2024-05-06T07:08:09Z'", "ok 1714979289s 0ns | '"},
                {"2024-05-06T07:08:09.5Z", "ok 1714979289s 500000000ns | "},
                {"2024-05-06", rec_at(11)},
                {"+2024-05-06T07:08:09Z", "ok 1714979289s 0ns | "},
            });
  // Without a zone the time does not count: the date alone is taken as midnight UTC and
  // "T07:08:09" is left over. With a zone the result is 25689 seconds later, which is 7 hours, 8
  // minutes and 9 seconds.
  run_table("datetime_text", datetime_text,
            {
                {"2024-05-06", "ok 1714953600s 0ns | "},
                {"2024-05-06T07:08:09", "ok 1714953600s 0ns | T07:08:09"},
                {"2024-05-06T07:08:09.000000001+00:00", "ok 1714979289s 1ns | "},
                {"2024-13-01", "rec Failed to parse '13' as a bounded integer with bounds[1...12]"},
                {"2024-02-30", rec_at(11)},
            });
}

// The entry accepts a text only if nothing is left over, unlike datetime_text. The time without a
// zone is therefore an error here, although the rule itself succeeds on the date in front of it.
TEST(DatetimeLiteral, ParseEntry) {
  const auto ok = parse_datetime("2024-05-06");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (sql::Datetime{1714953600, 0}));
  EXPECT_EQ(parse_datetime("2024-05-06T07:08:09").error().to_string(), "The SQL query was not parsed fully");
  // Here the rule itself fails, since the date does not exist, so the error is of another kind
  // than the one for leftover text.
  EXPECT_TRUE(parse_datetime("2024-02-30").error().is<err::InvalidQuery>());
}

}  // namespace engine_syn_literal_datetime_literal_test
}  // namespace tolvane::syn
