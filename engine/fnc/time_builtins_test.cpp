/*
 * Evaluates query text through the fixture and compares the printed result, be it a value or an
 * error, with an expected string. Fixed results sit in tables that one loop runs through, while
 * random or clock-driven results are checked by range, alphabet or order. Besides the time
 * built-ins it covers those for durations, base64 and random values. The timezone test changes the
 * process environment, so it has to call tzset() after each change.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <chrono>
#include <string>

#include "testing/builtin_fixture.h"
#include "testing/eventually.h"
#include "testing/scoped_env.h"

namespace tolvane::fnc {
namespace engine_fnc_time_builtins_test {

using TimeBuiltinTest = test::BuiltinCallTest;

// One table row: the query text, and the exact text eval() must return for it, quotes included
// when the result is a string or a datetime. An expected error is written out in full in the same
// field.
struct Case {
  const char* text;
  const char* expected;
};

// Whole seconds since the epoch by the clock the time built-ins read.
long long unix_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Waits until the clock the generators read has passed the millisecond it shows now.
void wait_for_the_next_millisecond() {
  // Truncated to milliseconds, the grain of the timestamp in a ULID, so a later reading here means
  // a later timestamp there.
  const auto millis = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  };
  const auto start = millis();
  // The comparison is strict: an equal reading would still be the same millisecond.
  test::eventually([&] { return millis() > start; });
}

// Builds the full text of an argument error, so a test states only the function name and the
// closing message. The name must be the one used in the query, since the error repeats it.
std::string args_error(const std::string& name, const std::string& message) {
  return "InvalidArguments: Incorrect arguments for function " + name + "(). " + message;
}

// This and kUnit repeat the wording of the built-ins word for word, so a change of message there
// has to be made here as well.
constexpr const char* kSpan =
    "The second argument must be a duration, and must be able to be represented as nanoseconds.";
constexpr const char* kUnit =
    "The second argument must be a string, and can be one of 'year', 'month', 'day', 'hour', 'minute', or 'second'.";

TEST_F(TimeBuiltinTest, SpansAndGroups) {
  const std::string before = "d'1969-12-31T23:59:59.500Z'";
  // The rows before the epoch check that rounding goes by time and not toward zero: 23:59:59.500
  // floors to 23:59:59, while its tie rounds up to midnight. Weeks are counted from the epoch, a
  // Thursday, so Wednesday 2024-01-10 floors to Thursday 2024-01-04, weekday 4. The two rows with
  // a zero span show that a datetime in 2300 passes unchanged although its nanosecond count
  // exceeds 64 bits.
  const Case cases[] = {
      {"time::floor(d'1969-12-31T23:59:59.500Z', 1s)", "'1969-12-31T23:59:59Z'"},
      {"time::ceil(d'1969-12-31T23:59:59.500Z', 1s)", "'1970-01-01T00:00:00Z'"},
      {"time::round(d'1969-12-31T23:59:59.500Z', 1s)", "'1970-01-01T00:00:00Z'"},
      {"time::round(d'2024-01-01T00:00:30Z', 1m)", "'2024-01-01T00:01:00Z'"},
      {"time::round(d'2024-01-01T00:00:29.999999999Z', 1m)", "'2024-01-01T00:00:00Z'"},
      {"time::round(d'2024-01-01T00:00:31Z', 1m)", "'2024-01-01T00:01:00Z'"},
      {"time::ceil(d'2024-01-01T00:01:00Z', 1m)", "'2024-01-01T00:01:00Z'"},
      {"time::ceil(d'2024-01-01T00:01:00.000000001Z', 1m)", "'2024-01-01T00:02:00Z'"},
      {"time::floor(d'2024-01-10T12:00:00Z', 1w)", "'2024-01-04T00:00:00Z'"},
      {"time::wday(time::floor(d'2024-01-10T12:00:00Z', 7d))", "4"},
      {"time::floor(d'2300-01-01T00:00:00Z', 0ns)", "'2300-01-01T00:00:00Z'"},
      {"time::round(d'2300-01-01T00:00:00Z', 0ns)", "'2300-01-01T00:00:00Z'"},
      {"time::group(d'2024-05-17T13:45:30.5Z', 'year')", "'2024-01-01T00:00:00Z'"},
      {"time::group(d'2024-05-17T13:45:30.5Z', 'month')", "'2024-05-01T00:00:00Z'"},
      {"time::group(d'2024-05-17T13:45:30.5Z', 'day')", "'2024-05-17T00:00:00Z'"},
      {"time::group(d'2024-05-17T13:45:30.5Z', 'hour')", "'2024-05-17T13:00:00Z'"},
      {"time::group(d'2024-05-17T13:45:30.5Z', 'minute')", "'2024-05-17T13:45:00Z'"},
      {"time::group(d'2024-05-17T13:45:30.5Z', 'second')", "'2024-05-17T13:45:30Z'"},
      {"time::group(d'1969-12-31T23:59:59Z', 'hour')", "'1969-12-31T23:00:00Z'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // A year is 365 days here, so 300y is 9,460,800,000 seconds, about 9.46e18 nanoseconds and above
  // the 64-bit limit of about 9.22e18. The span itself is refused, though the datetime is in
  // range.
  EXPECT_EQ(eval("time::floor(d'2024-01-01T00:00:00Z', 300y)"), args_error("time::floor", kSpan));
  // Now the datetime is what does not fit: the start of 2300 is about 1.04e19 nanoseconds after
  // the epoch. Floor, round and ceil all refuse it.
  EXPECT_EQ(eval("time::floor(d'2300-01-01T00:00:00Z', 1s)"), args_error("time::floor", kSpan));
  EXPECT_EQ(eval("time::round(d'2300-01-01T00:00:00Z', 1s)"), args_error("time::round", kSpan));
  EXPECT_EQ(eval("time::ceil(d'2300-01-01T00:00:00Z', 1s)"), args_error("time::ceil", kSpan));
  // Unit names are matched exactly, so a capital letter is refused.
  EXPECT_EQ(eval("time::group(d'2024-01-01T00:00:00Z', 'Year')"), args_error("time::group", kUnit));
  // A week is not a unit of time::group, though time::floor accepts 1w as a span.
  EXPECT_EQ(eval("time::group(d'2024-01-01T00:00:00Z', 'week')"), args_error("time::group", kUnit));
}

TEST_F(TimeBuiltinTest, FieldsAndEpochCounts) {
  // Day 65 is 31 + 29 + 5 in a leap year. The week rows sit where the ISO year and the calendar
  // year differ: Friday 2021-01-01 is still in week 53 of 2020, and Monday 2024-12-30 opens week 1
  // of 2025. The extreme nanosecond counts are the ends of the 64-bit range, and the extreme
  // second counts are the first and last a datetime may hold. An explicit NONE is a type error and
  // does not stand for the current time.
  const Case cases[] = {
      {"time::year(d'2024-03-05T07:08:09.123456789Z')", "2024"},
      {"time::month(d'2024-03-05T07:08:09.123456789Z')", "3"},
      {"time::day(d'2024-03-05T07:08:09.123456789Z')", "5"},
      {"time::hour(d'2024-03-05T07:08:09.123456789Z')", "7"},
      {"time::minute(d'2024-03-05T07:08:09.123456789Z')", "8"},
      {"time::second(d'2024-03-05T07:08:09.123456789Z')", "9"},
      {"time::yday(d'2024-03-05T07:08:09.123456789Z')", "65"},
      {"time::yday(d'2024-12-31T00:00:00Z')", "366"},
      {"time::wday(d'1970-01-01T00:00:00Z')", "4"},
      {"time::wday(d'2024-03-10T00:00:00Z')", "7"},
      {"time::week(d'2021-01-01T00:00:00Z')", "53"},
      {"time::week(d'2024-12-30T00:00:00Z')", "1"},
      {"time::unix(d'2024-03-05T07:08:09.123456789Z')", "1709622489"},
      {"time::millis(d'2024-03-05T07:08:09.123456789Z')", "1709622489123"},
      {"time::micros(d'2024-03-05T07:08:09.123456789Z')", "1709622489123456"},
      {"time::nano(d'2024-03-05T07:08:09.123456789Z')", "1709622489123456789"},
      {"time::unix(d'1969-12-31T23:59:59.5Z')", "-1"},
      {"time::millis(d'1969-12-31T23:59:59.5Z')", "-500"},
      {"time::nano(d'2300-01-01T00:00:00Z')", "0"},
      {"time::unix(d'2300-01-01T00:00:00Z')", "10413792000"},
      {"time::from::secs(1709622489)", "'2024-03-05T07:08:09Z'"},
      {"time::from::unix(0)", "'1970-01-01T00:00:00Z'"},
      {"time::from::millis(-1)", "'1969-12-31T23:59:59.999Z'"},
      {"time::from::micros(1500000)", "'1970-01-01T00:00:01.500Z'"},
      {"time::from::nanos(-9223372036854775808)", "'1677-09-21T00:12:43.145224192Z'"},
      {"time::from::nanos(9223372036854775807)", "'2262-04-11T23:47:16.854775807Z'"},
      {"time::year(time::from::secs(8210266876799))", "262142"},
      {"time::unix(time::from::secs(-8334601228800))", "-8334601228800"},
      {"time::year(time::from::secs(-8334601228800))", "-262143"},
      {"time::day(NONE)",
       "InvalidArguments: Incorrect arguments for function time::day(). Argument 1 was the wrong type. Expected a "
       "datetime but found NONE"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  const auto bounds = [](const char* unit) {
    return std::string("The first argument must be an in-bounds number of ") + unit +
           " relative to January 1, 1970 0:00:00 UTC.";
  };
  // One second past each end of the range; the table above accepts the ends themselves.
  EXPECT_EQ(eval("time::from::secs(8210266876800)"), args_error("time::from::secs", bounds("seconds")));
  EXPECT_EQ(eval("time::from::secs(-8334601228801)"), args_error("time::from::secs", bounds("seconds")));
  // A whole day before the first allowed second: -8334601228800 - 86400. The error names
  // time::from::unix, the name the query used, though it has the same bounds as time::from::secs.
  EXPECT_EQ(eval("time::from::unix(-8334601315200)"), args_error("time::from::unix", bounds("seconds")));
  EXPECT_EQ(eval("time::from::unix(8210266876800)"), args_error("time::from::unix", bounds("seconds")));
  EXPECT_EQ(eval("time::from::millis(8210266876800000)"), args_error("time::from::millis", bounds("milliseconds")));
  // This count, about 8.2e18, still fits in a 64-bit integer, so it is the date range that refuses
  // it and not an overflow.
  EXPECT_EQ(eval("time::from::micros(8210266876800000000)"), args_error("time::from::micros", bounds("microseconds")));
  // The limit applies to whole seconds, so any fraction of the last second is still accepted, here
  // its last millisecond.
  EXPECT_EQ(eval("time::millis(time::from::millis(8210266876799999))"), "8210266876799999");
  // Without a datetime the readers read the current time: between two readings of the clock they
  // read (std::time reads a coarser clock that can lag this one by a tick).
  const long long year_before = std::stoll(eval("time::year(time::now())"));
  const long long year = std::stoll(eval("time::year()"));
  // A range and not an equality, because the year may turn between two of the calls.
  EXPECT_GE(year, year_before);
  EXPECT_LE(year, std::stoll(eval("time::year(time::now())")));
  const long long before = unix_seconds_now();
  const long long got = std::stoll(eval("time::unix()"));
  EXPECT_GE(got, before);
  EXPECT_LE(got, unix_seconds_now());
}

TEST_F(TimeBuiltinTest, Format) {
  // '%.f' writes nothing when there is no fraction and otherwise as many digits as these values
  // need, three for .123 and six for .000123; a number in the specifier fixes the count. In '%-d'
  // the dash drops the padding, and in '%_m' the underscore pads with a space. '%G-W%V' uses the
  // ISO year, hence 2020 for the first day of 2021. Positions in the errors count from 0, so the
  // lone '%' in 'at %' is at 3. In the size check after the table, 250,000 times "March" is
  // 1,250,000 bytes.
  const Case cases[] = {
      {"time::format(d'2024-03-05T07:08:09.123Z', '%Y-%m-%d %H:%M:%S%.f')", "'2024-03-05 07:08:09.123'"},
      {"time::format(d'2024-03-05T07:08:09.123Z', '%a %A %b %B %j %Z %z %:z')",
       "'Tue Tuesday Mar March 065 UTC +0000 +00:00'"},
      {"time::format(d'2024-03-05T17:08:09Z', '%I:%M %p %P|%e|%-d|%_m|%y|%C')", "'05:08 PM pm| 5|5| 3|24|20'"},
      {"time::format(d'2024-03-05T07:08:09.000123Z', '%.f %.3f %f %6f')", "'.000123 .000 000123000 000123'"},
      {"time::format(d'2024-03-05T07:08:09Z', '%.f|%s|%%|%u %w')", "'|1709622489|%|2 2'"},
      {"time::format(d'2021-01-01T00:00:00Z', '%G-W%V %U %W')", "'2020-W53 00 00'"},
      {"time::format(d'2024-03-05T07:08:09Z', '%F %T %D %R')", "'2024-03-05 07:08:09 03/05/24 07:08'"},
      {"time::format(d'2024-03-05T07:08:09.5Z', '%+')", "s'2024-03-05T07:08:09.500+00:00'"},
      {"time::format(d'2024-03-05T07:08:09Z', '%c')", "'Tue Mar  5 07:08:09 2024'"},
      {"time::format(d'2024-03-05T07:08:09Z', 'plain text')", "'plain text'"},
      {"time::format(time::from::secs(-62198755200), '%Y')", "'-0001'"},
      {"time::format(d'2024-03-05T07:08:09Z', '%Q')",
       "InvalidArguments: Incorrect arguments for function time::format(). The format has an unknown specifier at "
       "position 0: '%Q'"},
      {"time::format(d'2024-03-05T07:08:09Z', 'at %')",
       "InvalidArguments: Incorrect arguments for function time::format(). The format has an unknown specifier at "
       "position 3: '%'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // The output is bounded: a pattern that writes more than 1 MiB is refused, not built.
  EXPECT_EQ(eval("time::format(d'2024-03-05T07:08:09Z', string::repeat('%B', 250000))"),
            args_error("time::format", "Output must not exceed 1048576 bytes."));
}

TEST_F(TimeBuiltinTest, Timezone) {
  {
    test::ScopedEnv tz("TZ", "UTC");
    tzset();
    EXPECT_EQ(eval("time::timezone()"), "'+00:00'");
  }
  {
    // In a POSIX TZ value the sign is reversed: +03:30 means west of UTC, so the expected offset
    // is negative.
    test::ScopedEnv tz("TZ", "XXX+03:30");
    tzset();
    EXPECT_EQ(eval("time::timezone()"), "'-03:30'");
  }
  // The overrides have ended with their blocks, so the C library has to read TZ again before the
  // next check.
  tzset();
  // The machine's own zone is unknown here, so only the shape is checked, with the seconds
  // optional.
  EXPECT_TRUE(std::regex_match(eval("time::timezone()"), std::regex(R"('[+-]\d\d:\d\d(:\d\d)?')")));
  EXPECT_EQ(eval("time::timezone(1)"), args_error("time::timezone", "Expected no arguments."));
}

TEST_F(TimeBuiltinTest, Durations) {
  // Counts drop the part below a whole unit, so 1d23h59m is 1 day and 364 days are 0 years. The
  // largest week count is set by the seconds, which must fit in an unsigned 64-bit integer:
  // 30500568904943 weeks are 213503982334601 days or 18446744073709526400 seconds, and one more
  // week of 604800 seconds passes the limit of 18446744073709551615. The nanosecond count of 300y
  // fails at the lower signed limit.
  const Case cases[] = {
      {"duration::days(1d23h59m)", "1"},
      {"duration::weeks(13d)", "1"},
      {"duration::years(365d)", "1"},
      {"duration::years(364d)", "0"},
      {"duration::millis(1s500ms)", "1500"},
      {"duration::micros(1ns)", "0"},
      {"duration::nanos(2s5ns)", "2000000005"},
      {"duration::secs(90s999ms)", "90"},
      {"duration::mins(119s)", "1"},
      {"duration::hours(1d)", "24"},
      {"duration::nanos(0ns)", "0"},
      {"duration::years(0ns)", "0"},
      {"duration::from::millis(1500)", "1s500ms"},
      {"duration::from::nanos(999999999)", "999ms999\u00b5s999ns"},
      {"duration::from::micros(1000001)", "1s1\u00b5s"},
      {"duration::from::weeks(2)", "2w"},
      {"duration::secs(duration::from::weeks(2))", "1209600"},
      {"duration::secs(duration::from::mins(2))", "120"},
      {"duration::secs(duration::from::hours(2))", "7200"},
      {"duration::secs(duration::from::days(2))", "172800"},
      {"duration::from::secs(0)", "0ns"},
      {"duration::nanos(300y)",
       "InvalidArguments: Incorrect arguments for function duration::nanos(). The result does not fit in a 64-bit "
       "integer"},
      {"duration::from::weeks(30500568904944)",
       "InvalidArguments: Incorrect arguments for function duration::from::weeks(). The result does not fit in a "
       "duration"},
      {"duration::days(duration::from::weeks(30500568904943))", "213503982334601"},
      {"duration::from::days(-1)",
       "InvalidArguments: Incorrect arguments for function duration::from::days(). Argument 1 was the wrong type. "
       "Expected a u64 but found -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(TimeBuiltinTest, Base64) {
  const char* kInvalid = "InvalidArguments: Incorrect arguments for function encoding::base64::decode(). invalid base64";
  // Most valid rows make a round trip, because a bytes value prints as a decode call and not as
  // its content. Padding, whitespace and the URL alphabet are refused. So is a length that leaves
  // one character over, since its 6 bits cannot fill a byte. 'AR' and 'AQJ' fail because the bits
  // left after the last whole byte must be zero: 'R' is 17, and its low four bits are 0001, while
  // 'Q' is 16 and leaves 0000.
  const Case cases[] = {
      {"encoding::base64::encode(encoding::base64::decode(''))", "''"},
      {"encoding::base64::encode(encoding::base64::decode('AQ'))", "'AQ'"},
      {"encoding::base64::encode(encoding::base64::decode('AQI'))", "'AQI'"},
      {"encoding::base64::encode(encoding::base64::decode('AQID'))", "'AQID'"},
      {"encoding::base64::encode(encoding::base64::decode('AQIDBA'))", "'AQIDBA'"},
      {"encoding::base64::encode(encoding::base64::decode('AQIDBAU'))", "'AQIDBAU'"},
      {"encoding::base64::encode(encoding::base64::decode('+/+/'))", "'+/+/'"},
      {"bytes::len(encoding::base64::decode('AQIDBAU'))", "5"},
      {"encoding::base64::decode('AQID')", "encoding::base64::decode(\"AQID\")"},
      {"encoding::base64::decode('AQ==')", kInvalid},
      {"encoding::base64::decode('AQID=')", kInvalid},
      {"encoding::base64::decode('A')", kInvalid},
      {"encoding::base64::decode('AQIDB')", kInvalid},
      {"encoding::base64::decode('AQ I')", kInvalid},
      {"encoding::base64::decode('AQ\nI')", kInvalid},
      {"encoding::base64::decode('-_-_')", kInvalid},
      {"encoding::base64::decode('AR')", kInvalid},
      {"encoding::base64::decode('AQJ')", kInvalid},
      {"encoding::base64::decode(d'2024-01-01T00:00:00Z')", kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(TimeBuiltinTest, RandomValues) {
  // These rows have one possible outcome: equal bounds leave a single value, an empty choice gives
  // NONE, and lengths and types are fixed even when the content is random. Types are checked
  // before the number of arguments, so rand::float('a') reports the type and rand::float(1) the
  // count. In the last row each bound is finite, but their distance is twice the largest float and
  // would be infinite.
  const Case cases[] = {
      {"rand::float(5, 5)", "5f"},
      {"rand::int(7, 7)", "7"},
      {"rand::enum()", "NONE"},
      {"rand::enum([])", "NONE"},
      {"rand::enum('x')", "'x'"},
      {"rand::time(1, 1)", "'1970-01-01T00:00:01Z'"},
      {"string::len(rand::string())", "32"},
      {"string::len(rand::string(65536))", "65536"},
      {"string::len(rand::guid())", "20"},
      {"string::len(rand::guid(64))", "64"},
      {"string::len(rand::ulid())", "26"},
      {"type::is::bool(rand::bool())", "true"},
      {"type::is::float(rand())", "true"},
      {"rand::float(1)", "InvalidArguments: Incorrect arguments for function rand::float(). Expected 0 or 2 arguments."},
      {"rand::float('a', 1)",
       "InvalidArguments: Incorrect arguments for function rand::float(). Argument 1 was the wrong type. Expected a "
       "f64 but found 'a'"},
      {"rand::float('a')",
       "InvalidArguments: Incorrect arguments for function rand::float(). Argument 1 was the wrong type. Expected a "
       "f64 but found 'a'"},
      {"rand::int(1, 2, 3)", "InvalidArguments: Incorrect arguments for function rand::int(). Expected 0 or 2 arguments."},
      {"rand::int(1, 'b', 3)",
       "InvalidArguments: Incorrect arguments for function rand::int(). Argument 2 was the wrong type. Expected a i64 "
       "but found 'b'"},
      {"rand(1)", "InvalidArguments: Incorrect arguments for function rand(). Expected no arguments."},
      {"rand::string(65537)",
       "InvalidArguments: Incorrect arguments for function rand::string(). To generate a string of X characters in "
       "length, the argument must be a positive number and no higher than 65536."},
      {"rand::string(0)",
       "InvalidArguments: Incorrect arguments for function rand::string(). To generate a string of X characters in "
       "length, the argument must be a positive number and no higher than 65536."},
      {"rand::string(3, 0)",
       "InvalidArguments: Incorrect arguments for function rand::string(). To generate a string of between X and Y "
       "characters in length, the 2 arguments must be positive numbers and no higher than 65536."},
      {"rand::string(3, 70000)",
       "InvalidArguments: Incorrect arguments for function rand::string(). To generate a string of between X and Y "
       "characters in length, the 2 arguments must be positive numbers and no higher than 65536."},
      {"rand::string(0, 3)",
       "InvalidArguments: Incorrect arguments for function rand::string(). To generate a string of between X and Y "
       "characters in length, the 2 arguments must be positive numbers and no higher than 65536."},
      {"rand::guid(65)",
       "InvalidArguments: Incorrect arguments for function rand::guid(). To generate a string of X characters in "
       "length, the argument must be a positive number and no higher than 64."},
      {"rand::guid(65, 3)",
       "InvalidArguments: Incorrect arguments for function rand::guid(). To generate a string of between X and Y "
       "characters in length, the 2 arguments must be positive numbers and no higher than 64."},
      {"rand::guid(3, 65)",
       "InvalidArguments: Incorrect arguments for function rand::guid(). To generate a guid of between X and Y "
       "characters in length, the 2 arguments must be positive numbers and no higher than 64."},
      {"rand::time(0, 5)",
       "InvalidArguments: Incorrect arguments for function rand::time(). To generate a time between X and Y seconds, "
       "the 2 arguments must be positive numbers and no higher than 8210266876799."},
      {"rand::time(5, 8210266876800)",
       "InvalidArguments: Incorrect arguments for function rand::time(). To generate a time between X and Y seconds, "
       "the 2 arguments must be positive numbers and no higher than 8210266876799."},
      {"rand::float(-1.7976931348623157e308, 1.7976931348623157e308)",
       "InvalidArguments: Incorrect arguments for function rand::float(). The arguments must be finite numbers no "
       "further apart than the largest float."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // The bounds are given in reverse in several calls below, which must work as if they were in
  // order. Repeating the draws gives a value outside the range many chances to show up.
  for (int i = 0; i < 200; ++i) {
    const double r = std::stod(eval("rand()"));
    EXPECT_GE(r, 0.0);
    // The upper end is excluded for rand(), while rand::float below may return either bound.
    EXPECT_LT(r, 1.0);
    const double f = std::stod(eval("rand::float(3, 1)"));
    EXPECT_GE(f, 1.0);
    EXPECT_LE(f, 3.0);
    const long long n = std::stoll(eval("rand::int(10, 1)"));
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 10);
    const long long len = std::stoll(eval("string::len(rand::string(5, 3))"));
    EXPECT_GE(len, 3);
    EXPECT_LE(len, 5);
    const long long secs = std::stoll(eval("time::unix(rand::time(10, 5))"));
    EXPECT_GE(secs, 5);
    EXPECT_LE(secs, 10);
    const long long t = std::stoll(eval("time::unix(rand::time())"));
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 8210266876799);
    // With several arguments each one is a candidate, so the array can come back whole; with a
    // single array, as below, its elements are the candidates.
    const std::string e = eval("rand::enum([1, 2], 3)");
    EXPECT_TRUE(e == "[1, 2]" || e == "3") << e;
    const std::string one = eval("rand::enum([1, 2])");
    EXPECT_TRUE(one == "1" || one == "2") << one;
  }
  // Alphabets.
  const std::string s = eval("rand::string(2000)");
  // The quote is in the permitted set because eval() prints a string with its quotes.
  EXPECT_EQ(s.find_first_not_of("'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  const std::string g = eval("rand::guid(64)");
  EXPECT_EQ(g.find_first_not_of("'0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  const std::string u = eval("rand::ulid()");
  // The ULID alphabet leaves out I, L, O and U.
  EXPECT_EQ(u.find_first_of("ILOU"), std::string::npos) << u;
  // Both outcomes of rand::bool and many distinct integers come up.
  std::set<std::string> bools, ints;
  for (int i = 0; i < 100; ++i) {
    bools.insert(eval("rand::bool()"));
    ints.insert(eval("rand::int()"));
  }
  // With even odds, the chance that 100 draws all give the same value is 2 in 2^100, so a failure
  // here points to the generator and not to bad luck.
  EXPECT_EQ(bools.size(), 2u);
  // Leaves room for a few repeats among the 100 draws instead of demanding that all differ.
  EXPECT_GT(ints.size(), 95u);
  // uuids: version 4 and 7, the version 7 ones strictly increasing.
  EXPECT_EQ(eval("string::slice(<string> rand::uuid::v4(), 14, 1)"), "'4'");
  // Index 14 is the version digit: 8 digits, a dash, 4 digits and a dash come before it. Without a
  // version in the name, rand::uuid() gives version 7.
  EXPECT_EQ(eval("string::slice(<string> rand::uuid(), 14, 1)"), "'7'");
  std::string last;
  for (int i = 0; i < 200; ++i) {
    const std::string next = eval("<string> rand::uuid::v7()");
    // Comparing text is enough because the digits have a fixed width and the timestamp comes
    // first. The first pass compares with an empty string, which sorts before any other.
    EXPECT_LT(last, next);
    last = next;
  }
}

TEST_F(TimeBuiltinTest, UlidsOrderByTime) {
  const std::string first = eval("rand::ulid()");
  // Within one millisecond the timestamps could be equal and the random part would decide the
  // order, so the second ULID has to wait.
  wait_for_the_next_millisecond();
  const std::string second = eval("rand::ulid()");
  // The timestamp leads the text with its highest digits first, so the order of the strings is the
  // order in time.
  EXPECT_LT(first, second);
}

}  // namespace engine_fnc_time_builtins_test
}  // namespace tolvane::fnc
