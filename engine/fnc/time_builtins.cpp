// The time:: built-ins: cutting a datetime to spans counted from the epoch or to calendar units,
// formatting, calendar fields and epoch counts (of the current time when no datetime is given),
// datetimes from epoch counts, and the machine's offset from UTC. All calendar work is in UTC.
#include <ctime>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "engine/fnc/builtins.h"
#include "engine/fnc/civil_date.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/time_format.h"

namespace tolvane::fnc {
namespace timefns {
namespace {

using Wide = __int128;
constexpr std::int64_t kNanosPerSec = 1'000'000'000;
// The whole seconds a datetime may hold, from the epoch: those the stored form reads back, from
// -262143-01-01 (a day earlier would be written and never read again) to 262142-12-31.
constexpr std::int64_t kFirstSecond = -8334601228800;
constexpr std::int64_t kLastSecond = 8210266876799;

constexpr std::string_view kSpanMessage =
    "The second argument must be a duration, and must be able to be represented as nanoseconds.";

// Floor division keeps the nanosecond part within 0 to 999,999,999 even for a clock set before the
// epoch.
sql::Datetime now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return sql::Datetime{floor_div(nanos, kNanosPerSec), static_cast<std::uint32_t>(floor_mod(nanos, kNanosPerSec))};
}

bool in_range(std::int64_t secs) { return secs >= kFirstSecond && secs <= kLastSecond; }

// The datetime `n` nanoseconds after the epoch, when it lies in the date range.
std::optional<sql::Datetime> from_nanos(Wide n) {
  // Division truncates toward zero, so a negative count needs the step below: n = -1 gives secs 0
  // and rest -1, which becomes secs -1 and rest 999,999,999.
  Wide secs = n / kNanosPerSec;
  Wide rest = n % kNanosPerSec;
  if (rest < 0) {
    secs -= 1;
    rest += kNanosPerSec;
  }
  // The 64-bit check comes before the cast, because a narrowed value could wrap round into the
  // date range.
  if (secs < std::numeric_limits<std::int64_t>::min() || secs > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  if (!in_range(static_cast<std::int64_t>(secs))) return std::nullopt;
  return sql::Datetime{static_cast<std::int64_t>(secs), static_cast<std::uint32_t>(rest)};
}

// Needs 128 bits: the last allowed second is about 8.2e21 nanoseconds, far above the 64-bit limit
// of about 9.2e18. Half a second before the epoch is secs -1 with nanos 500,000,000, which gives
// -500,000,000.
Wide stamp_of(const sql::Datetime& d) { return Wide(d.secs) * kNanosPerSec + d.nanos; }

bool fits_i64(Wide v) {
  return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

enum class Cut { Floor, Round, Ceil };

// Moves a datetime to a multiple of the span counted from the epoch, not from a calendar boundary.
// The span and the datetime must each fit in 64-bit nanoseconds, or the call fails with the span
// message.
Result<sql::Value> span_cut(std::string_view name, Args args, Cut cut) {
  auto [d, s] = TRY(decode_args<arg::Datetime, arg::Duration>(name, std::move(args)));
  // A zero span returns the datetime unchanged. It is tested first because the modulo below would
  // divide by zero, and it also lets a datetime outside the 64-bit window through.
  if (s.secs == 0 && s.nanos == 0) return sql::Value(d);
  const Wide span = Wide(s.secs) * kNanosPerSec + s.nanos;
  const Wide stamp = stamp_of(d);
  if (!fits_i64(span) || !fits_i64(stamp)) return fail(invalid_arguments(name, kSpanMessage));
  const Wide r = stamp % span;
  // The distance down to the multiple at or below the stamp. The remainder has the sign of the
  // stamp, so before the epoch it is added to the span: stamp -300 with span 1000 gives r = -300,
  // down = 700 and a floor of -1000.
  const Wide down = r >= 0 ? r : span + r;
  Wide result = stamp - down;
  if (cut == Cut::Round && r != 0) {
    const Wide up = span - down;
    // A tie goes to the later multiple: 30 seconds into a minute, up and down are both 30 and the
    // next minute is chosen.
    result = up <= down ? stamp + up : stamp - down;
  }
  // An exact multiple is its own ceiling; without the test on r it would move on by a whole span.
  if (cut == Cut::Ceil && r != 0) result = stamp - down + span;
  // The cut can lie up to a span outside the 64-bit window, so it stays wide and is held only to
  // the date range.
  auto out = from_nanos(result);
  if (!out) return fail(invalid_arguments(name, kSpanMessage));
  return sql::Value(*out);
}

// Shared body of the field and count built-ins: takes at most one datetime, falls back to the
// current time when none is given, and returns what read yields as a 64-bit integer.
template <class Read>
Result<sql::Value> reader(std::string_view name, Args args, Read read) {
  auto [given] = TRY(decode_args<arg::Opt<arg::Datetime>>(name, std::move(args)));
  const sql::Datetime d = given ? *given : now();
  return sql::Value(sql::Number(static_cast<std::int64_t>(read(d))));
}

// Floor division puts second -1 on day -1, and second_of_day then gives 86399, so times before the
// epoch read like any other.
std::int64_t day_of(const sql::Datetime& d) { return floor_div(d.secs, 86400); }
std::int64_t second_of_day(const sql::Datetime& d) { return floor_mod(d.secs, 86400); }

// Turns a count of units into a datetime. per_sec has to divide a billion evenly: for milliseconds
// each unit is 1,000,000 nanoseconds, so 1500 becomes 1 second and 500,000,000 nanoseconds. The
// 128-bit product cannot overflow for a 64-bit count, which leaves the date range as the only
// limit. unit is used only in the error text.
Result<sql::Value> from_count(std::string_view name, Args args, std::int64_t per_sec, std::string_view unit) {
  auto [n] = TRY(decode_args<arg::Integer>(name, std::move(args)));
  const Wide nanos = Wide(n) * (kNanosPerSec / per_sec);
  auto out = from_nanos(nanos);
  if (!out) {
    return fail(invalid_arguments(
        name, fmt::format("The first argument must be an in-bounds number of {} relative to January 1, 1970 0:00:00 UTC.",
                          unit)));
  }
  return sql::Value(*out);
}

}  // namespace
}  // namespace timefns

Result<sql::Value> time_floor(std::string_view name, Args args) {
  return timefns::span_cut(name, std::move(args), timefns::Cut::Floor);
}
Result<sql::Value> time_round(std::string_view name, Args args) {
  return timefns::span_cut(name, std::move(args), timefns::Cut::Round);
}
Result<sql::Value> time_ceil(std::string_view name, Args args) {
  return timefns::span_cut(name, std::move(args), timefns::Cut::Ceil);
}

// time::group(datetime, unit): the start of the datetime's year, month, day, hour, minute or second.
Result<sql::Value> time_group(std::string_view name, Args args) {
  auto [d, unit] = TRY(decode_args<arg::Datetime, arg::Text>(name, std::move(args)));
  const std::int64_t day = timefns::day_of(d);
  const std::int64_t sod = timefns::second_of_day(d);
  const CivilDate c = civil_from_day(day);
  std::int64_t secs = 0;
  if (unit == "year") {
    // Calendar units vary in length, so year and month go back through the civil date instead of a
    // modulo.
    secs = day_from_civil(c.year, 1, 1) * 86400;
  } else if (unit == "month") {
    secs = day_from_civil(c.year, c.month, 1) * 86400;
  } else if (unit == "day") {
    secs = day * 86400;
  } else if (unit == "hour") {
    // Integer division drops the smaller units: 13:45:30 is second 49530 of the day, 49530 / 3600
    // is 13, and 13 * 3600 is 46800, or 13:00:00.
    secs = day * 86400 + sod / 3600 * 3600;
  } else if (unit == "minute") {
    secs = day * 86400 + sod / 60 * 60;
  } else if (unit == "second") {
    // Dropping the nanoseconds is enough, before the epoch too, because secs is already the floor.
    secs = d.secs;
  } else {
    return fail(invalid_arguments(name,
                                  "The second argument must be a string, and can be one of 'year', 'month', 'day', "
                                  "'hour', 'minute', or 'second'."));
  }
  return sql::Value(sql::Datetime{secs, 0});
}

Result<sql::Value> time_format(std::string_view name, Args args) {
  auto [d, pattern] = TRY(decode_args<arg::Datetime, arg::Text>(name, std::move(args)));
  std::string text = TRY(format_datetime(name, d, pattern));
  return sql::Value(sql::Strand{std::move(text)});
}

Result<sql::Value> time_day(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return civil_from_day(timefns::day_of(d)).day; });
}
Result<sql::Value> time_month(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return civil_from_day(timefns::day_of(d)).month; });
}
Result<sql::Value> time_year(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return civil_from_day(timefns::day_of(d)).year; });
}
Result<sql::Value> time_yday(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return day_of_year(timefns::day_of(d)); });
}
Result<sql::Value> time_wday(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return iso_weekday(timefns::day_of(d)); });
}
// Only the week is returned, not the year it belongs to: 2021-01-01 gives 53, a week of 2020.
Result<sql::Value> time_week(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return iso_week(timefns::day_of(d)).week; });
}
Result<sql::Value> time_hour(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return timefns::second_of_day(d) / 3600; });
}
Result<sql::Value> time_minute(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return timefns::second_of_day(d) / 60 % 60; });
}
Result<sql::Value> time_second(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return timefns::second_of_day(d) % 60; });
}
Result<sql::Value> time_unix(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) { return d.secs; });
}
// The nanoseconds count forward from secs, so half a second before the epoch is -1 * 1000 + 500 =
// -500.
Result<sql::Value> time_millis(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args),
                         [](const sql::Datetime& d) { return d.secs * 1000 + static_cast<std::int64_t>(d.nanos / 1'000'000); });
}
// At the last allowed second the product is about 8.2e18, which still fits in 64 bits.
Result<sql::Value> time_micros(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args),
                         [](const sql::Datetime& d) { return d.secs * 1'000'000 + static_cast<std::int64_t>(d.nanos / 1'000); });
}
// Outside the window of 64-bit nanosecond counts (1677 to 2262) this gives 0.
Result<sql::Value> time_nano(std::string_view name, Args args) {
  return timefns::reader(name, std::move(args), [](const sql::Datetime& d) -> std::int64_t {
    const timefns::Wide n = timefns::stamp_of(d);
    return timefns::fits_i64(n) ? static_cast<std::int64_t>(n) : 0;
  });
}

// time::timezone(): the machine's current offset from UTC, "+05:00", "-03:30" (seconds when any).
Result<sql::Value> time_timezone(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  tzset();  // follow a changed TZ
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  long offset = 0;
  // If the local time cannot be worked out, the offset stays 0 and the result is "+00:00".
  if (localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  // The sign is taken off first so that it appears once: -12600 seconds gives a = 12600, then 3
  // hours and 30 minutes, "-03:30".
  const long a = offset < 0 ? -offset : offset;
  std::string text = fmt::format("{}{:02}:{:02}", sign, a / 3600, a / 60 % 60);
  if (a % 60 != 0) text += fmt::format(":{:02}", a % 60);
  return sql::Value(sql::Strand{std::move(text)});
}

Result<sql::Value> time_from_nanos(std::string_view name, Args args) {
  return timefns::from_count(name, std::move(args), 1'000'000'000, "nanoseconds");
}
Result<sql::Value> time_from_micros(std::string_view name, Args args) {
  return timefns::from_count(name, std::move(args), 1'000'000, "microseconds");
}
Result<sql::Value> time_from_millis(std::string_view name, Args args) {
  return timefns::from_count(name, std::move(args), 1'000, "milliseconds");
}
Result<sql::Value> time_from_secs(std::string_view name, Args args) {
  return timefns::from_count(name, std::move(args), 1, "seconds");
}

}  // namespace tolvane::fnc
