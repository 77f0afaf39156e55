/*
 * Pins the reading of datetime texts with two tables and a set of direct calls. The tables run
 * parse_datetime over whole texts, one giving the expected UTC seconds and nanoseconds, the other
 * the expected error and its place. The remaining tests call datetime_text, which may stop before
 * the end of its input and reports where, then the year, fraction and zone readers, and
 * datetime_build, which turns separate fields into a point in time. A leap second appears
 * throughout as second 59 with nanos of 1'000'000'000 or more.
 */
#include "engine/sql/text/datetime_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvane::sql {
namespace engine_sql_text_datetime_text_test {

using Kind = DatetimeError::Kind;

// secs counts from 1970-01-01T00:00:00Z with the zone offset already taken off, so it is negative
// before 1970. nanos can reach 1'999'999'999, because a leap second is added there and not to
// secs.
struct Good {
  const char* text;
  std::int64_t secs;
  std::uint32_t nanos;
};

// An offset is subtracted from the local time: midnight of 2024-01-01 is 1704067200, so -01:30
// gives 1704067200 + 5400 = 1704072600. A leap second follows the same rule: 05:29:60+05:30 is
// 05:29:59 less 19800 seconds, the last second of 2016 in UTC, with 1'000'000'000 nanos.
TEST(DatetimeText, ParsesTheThreeForms) {
  const Good cases[] = {
      {"2024-05-06", 1714953600, 0},
      {"2024-05-06T07:08:09Z", 1714979289, 0},
      {"2024-05-06T07:08:09.5Z", 1714979289, 500'000'000},
      {"2024-05-06T07:08:09.000000001+00:00", 1714979289, 1},
      {"2024-05-06T07:08:09.123456789Z", 1714979289, 123'456'789},
      {"2024-01-01T00:00:00+02:00", 1704060000, 0},  // 2023-12-31T22:00:00Z
      {"2024-01-01T00:00:00-01:30", 1704072600, 0},
      {"2024-05-06T07:08:09+23:59", 1714979289 - 86340, 0},
      {"+2024-05-06", 1714953600, 0},
      {"1970-01-01", 0, 0},
      {"1969-12-31T23:59:59Z", -1, 0},
      {"-0001-01-01", -62198755200, 0},  // the year before year 0
      {"0000-02-29", -62162121600, 0},   // year 0 is a leap year
      {"2024-02-29", 1709164800, 0},
      // a leap second is carried on second 59 with nanos of a second or more
      {"2016-12-31T23:59:59.999999999Z", 1483228799, 999'999'999},
      {"2016-12-31T23:59:60Z", 1483228799, 1'000'000'000},
      {"2016-12-31T23:59:60.5Z", 1483228799, 1'500'000'000},
      {"2016-12-31T23:59:60.999999999Z", 1483228799, 1'999'999'999},
      {"2017-01-01T05:29:60+05:30", 1483228799, 1'000'000'000},
      {"2024-05-06T07:08:60Z", 1714979339, 1'000'000'000},  // any minute's last second
      // fraction digits past the ninth are dropped, never carried into the seconds
      {"2024-05-06T07:08:09.0000000005Z", 1714979289, 0},
      {"2024-05-06T07:08:09.1234567891Z", 1714979289, 123'456'789},
      {"2016-12-31T23:59:59.1500000000Z", 1483228799, 150'000'000},
      {"2024-05-06T07:08:09.99999999999999999999Z", 1714979289, 999'999'999},
      {"2016-12-31T23:59:60.9999999999Z", 1483228799, 1'999'999'999},
      {"9999-12-31T23:59:59Z", 253402300799, 0},
      {"-9999-01-01", -377705116800, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_datetime(c.text);
    // ASSERT leaves the test at the first row that does not parse, since reading r->secs from an
    // expected that holds an error is undefined.
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
    EXPECT_EQ(r->secs, c.secs) << c.text;
    EXPECT_EQ(r->nanos, c.nanos) << c.text;
  }
}

// at is an offset into text. lo and hi are inclusive bounds, compared for OutOfRange rows alone,
// so the other rows leave them at zero.
struct Bad {
  const char* text;
  Kind kind;
  std::size_t at;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
};

// The kinds differ in where they point. A field outside its fixed bounds points at its first
// digit, 5 for month 13. A date that cannot exist, such as February 30, is Invalid at the end of
// what was read, 10. A text that stops matching is Base at the place where it stopped: 6 in
// 2024-5-06, where the month lacks its second digit.
TEST(DatetimeText, RefusesWithTheRightError) {
  const Bad cases[] = {
      {"2024-13-01", Kind::OutOfRange, 5, 1, 12},
      {"2024-00-01", Kind::OutOfRange, 5, 1, 12},
      {"2024-05-32", Kind::OutOfRange, 8, 1, 31},
      {"2024-02-30", Kind::Invalid, 10},
      {"2023-02-29", Kind::Invalid, 10},
      {"2024-05-06T24:00:00Z", Kind::Invalid, 20},
      {"2024-05-06T23:59:61Z", Kind::Base, 10},  // no second 61: only the date part matches
      {"2024-05-06T07:08:09+24:00", Kind::Base, 10},  // falls back to the date alone; text is left
      {"2024-05-06T07:08:09-24:00", Kind::Base, 10},
      {"2024-05-06T07:08:09", Kind::Base, 10},  // no zone: only the date part matches
      {"2024-05-06t07:08:09Z", Kind::Base, 10},
      {"2024-05-06T07:08:09z", Kind::Base, 10},
      {"2024-5-06", Kind::Base, 6},
      {"24-05-06", Kind::Base, 2},
      {"", Kind::Base, 0},
      {"2024-05-06 ", Kind::Base, 10},
  };
  for (const auto& c : cases) {
    auto r = parse_datetime(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text << ": " << r.error().message();
    EXPECT_EQ(r.error().at, c.at) << c.text;
    if (c.kind == Kind::OutOfRange) {
      EXPECT_EQ(r.error().lo, c.lo) << c.text;
      EXPECT_EQ(r.error().hi, c.hi) << c.text;
    }
  }
}

TEST(DatetimeText, LeavesTheRestAndReportsItsEnd) {
  auto r = datetime_text("2024-05-06T07:08:09 rest");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->end, 10u);  // the date-only form
  // Reading starts at offset 1, behind the x. The end is counted from the start of the whole text,
  // not from that offset: 1 + 20 characters = 21, which is the closing quote.
  auto t = datetime_text("x2024-05-06T07:08:09Z'", 1);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->end, 21u);
  // the build failure of a timed form is final: no fallback to the date alone
  auto f = datetime_text("2024-05-06T24:00:00Z");
  ASSERT_FALSE(f.has_value());
  EXPECT_TRUE(f.error().fatal);
  EXPECT_FALSE(datetime_text_with_time("2024-05-06").has_value());
}

TEST(DatetimeText, BuildingBlocks) {
  EXPECT_EQ(datetime_year("+2024")->value, 2024);
  EXPECT_EQ(datetime_year("-0001")->value, -1);
  EXPECT_FALSE(datetime_year("202").has_value());
  // The digits are scaled to nanoseconds by their place: .5 is 500'000'000 and .000001 is 1000.
  EXPECT_EQ(datetime_fraction(".5")->value, 500'000'000u);
  EXPECT_EQ(datetime_fraction(".000001")->value, 1000u);
  EXPECT_EQ(datetime_fraction(".1234567891")->value, 123'456'789u);  // a longer run is truncated
  EXPECT_EQ(datetime_fraction(".0000000009")->value, 0u);
  // Digits beyond the ninth add nothing to the value but are still consumed: the dot and eleven
  // digits end at 12.
  EXPECT_EQ(datetime_fraction(".99999999999")->end, 12u);
  EXPECT_EQ(datetime_fraction(".99999999999")->value, 999'999'999u);
  EXPECT_EQ(datetime_fraction(".").error().kind, Kind::InvalidInteger);
  EXPECT_EQ(datetime_zone("Z")->value, 0);
  // A zone is given in signed seconds: 5 * 3600 + 30 * 60 = 19800.
  EXPECT_EQ(datetime_zone("+05:30")->value, 19800);
  EXPECT_EQ(datetime_zone("-23:59")->value, -86340);
  EXPECT_FALSE(datetime_zone("+24:00").has_value());
  EXPECT_EQ(datetime_zone("+25:00").error().kind, Kind::OutOfRange);
  EXPECT_FALSE(datetime_zone("z").has_value());
}

TEST(DatetimeText, BuildChecksLeapSecondsAndRange) {
  auto leap = datetime_build({2016, 12, 31}, {23, 59, 59}, 1'500'000'000, 0);
  ASSERT_TRUE(leap.has_value());
  EXPECT_EQ(leap->nanos, 1'500'000'000u);
  EXPECT_FALSE(datetime_build({2016, 12, 31}, {23, 59, 58}, 1'000'000'000, 0).has_value());
  EXPECT_FALSE(datetime_build({2016, 12, 31}, {23, 59, 59}, 2'000'000'000, 0).has_value());
  // Second 60 with half a second of nanos is the same moment as second 59 with 1'500'000'000, so
  // both spellings must build equal results.
  EXPECT_EQ(datetime_build({2016, 12, 31}, {23, 59, 60}, 500'000'000, 0), leap);
  // Second 60 already stands for one extra second, so nanos must stay below 1'000'000'000 here;
  // together they would reach the 2'000'000'000 refused above.
  EXPECT_FALSE(datetime_build({2016, 12, 31}, {23, 59, 60}, 1'000'000'000, 0).has_value());
  EXPECT_TRUE(datetime_build({kDatetimeMinYear, 1, 1}, {}, 0, 0).has_value());
  EXPECT_TRUE(datetime_build({kDatetimeMaxYear, 12, 31}, {23, 59, 59}, 0, 0).has_value());
  EXPECT_FALSE(datetime_build({kDatetimeMinYear - 1, 12, 31}, {}, 0, 0).has_value());
  EXPECT_FALSE(datetime_build({kDatetimeMaxYear + 1, 1, 1}, {}, 0, 0).has_value());
  // local time that lands outside the range once the offset is applied
  EXPECT_FALSE(datetime_build({kDatetimeMinYear, 1, 1}, {}, 0, 3600).has_value());
  // An offset of -3600 adds an hour, which moves 23:00:00 on the last day to midnight of the year
  // after the maximum.
  EXPECT_FALSE(datetime_build({kDatetimeMaxYear, 12, 31}, {23, 0, 0}, 0, -3600).has_value());
}

}  // namespace engine_sql_text_datetime_text_test
}  // namespace tolvane::sql
