/*
 * Splits the seconds since the epoch into whole days and a second of the day, turns the day count
 * into a calendar date by integer arithmetic alone, and then appends time, fraction and Z.
 */
#include "engine/sql/text/datetime_format.h"

#include <cstdint>

#include <fmt/format.h>

namespace tolvane::sql {

std::string datetime_rfc3339(const Datetime& dt) {
  constexpr std::int64_t kSecsPerDay = 86'400;
  std::int64_t days = dt.secs / kSecsPerDay;
  std::int64_t sod = dt.secs % kSecsPerDay;
  // Division truncates towards zero, so times before 1970 need a step back: -1 becomes day -1,
  // second 86399, which is 1969-12-31T23:59:59.
  if (sod < 0) {
    sod += kSecsPerDay;
    --days;
  }
  // Days since 1970-01-01 to a proleptic Gregorian date (eras of 400 years, March-based years).
  const std::int64_t z = days + 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Months count from March as 0: 9 is December, 10 is January, whose year is therefore one
  // higher.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::int64_t second = sod % 60;
  std::uint32_t nanos = dt.nanos;
  // Second 59 with 1500000000 nanoseconds becomes second 60 with .500.
  if (nanos >= 1'000'000'000) {
    second += nanos / 1'000'000'000;
    nanos %= 1'000'000'000;
  }
  std::string text;
  if (year >= 0 && year <= 9999) {
    text = fmt::format("{:04}", year);
  } else {
    text = fmt::format("{}{:04}", year < 0 ? '-' : '+', year < 0 ? -year : year);
  }
  text += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", month, day, sod / 3'600, sod / 60 % 60, second);
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      text += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      text += fmt::format(".{:06}", nanos / 1'000);
    } else {
      text += fmt::format(".{:09}", nanos);
    }
  }
  text.push_back('Z');
  return text;
}

}  // namespace tolvane::sql
