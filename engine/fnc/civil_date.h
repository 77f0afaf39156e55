// Dates of the proleptic Gregorian calendar as day counts from 1970-01-01, over any 64-bit year
// (the standard calendar types stop at year 32767): the day of a date, the date of a day, the ISO
// weekday and the ISO 8601 week. Pure; any thread.
#pragma once

#include <cstdint>

namespace tolvane::fnc {

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
  bool operator==(const CivilDate&) const = default;
};

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

constexpr bool leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned days_in_month(std::int64_t y, unsigned m) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

constexpr std::int64_t day_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = floor_div(y, 400);
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr CivilDate civil_from_day(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{y + (m <= 2), m, d};
}

// 1 for Monday to 7 for Sunday.
constexpr unsigned iso_weekday(std::int64_t day) { return static_cast<unsigned>(floor_mod(day + 3, 7)) + 1; }

// 1 to 366.
constexpr unsigned day_of_year(std::int64_t day) {
  const CivilDate c = civil_from_day(day);
  return static_cast<unsigned>(day - day_from_civil(c.year, 1, 1)) + 1;
}

struct IsoWeek {
  std::int64_t year = 1970;
  unsigned week = 1;  // 1 to 53
};

constexpr IsoWeek iso_week(std::int64_t day) {
  // The week's Thursday decides its year.
  const std::int64_t thursday = day - static_cast<std::int64_t>(iso_weekday(day)) + 4;
  const std::int64_t year = civil_from_day(thursday).year;
  const std::int64_t first = day_from_civil(year, 1, 1);
  return IsoWeek{year, static_cast<unsigned>((thursday - first) / 7) + 1};
}

}  // namespace tolvane::fnc
