/*
 * Reads datetime text by trying up to three forms from the same starting position: with time and
 * fraction, with time, and date alone. The small parsers each return a value with the position
 * after it, and the next one continues there. The collected fields go to datetime_build, which
 * checks them against the calendar and converts them to UTC. Its errors are fatal and end the
 * search, while errors from the small parsers let the next form try.
 */
#include "engine/sql/text/datetime_text.h"

#include <fmt/format.h>

namespace tolvane::sql {

namespace {

using Kind = DatetimeError::Kind;

// Leaves fatal at false, so a mismatch lets another form be tried.
DatetimeError base_at(std::size_t at) { return DatetimeError{Kind::Base, at}; }

// The length is tested first, so a position at or past the end is simply not a digit.
bool digit_at(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

bool char_at(std::string_view text, std::size_t at, char c) { return at < text.size() && text[at] == c; }

// Exactly two digits in [lo, hi].
DtResult<std::uint32_t> two_digits(std::string_view text, std::size_t at, std::uint32_t lo, std::uint32_t hi) {
  // Each digit is checked apart so that the error names the exact byte: in "2024-1-02" the month
  // fails at byte 6, not 5.
  if (!digit_at(text, at)) return std::unexpected(base_at(at));
  if (!digit_at(text, at + 1)) return std::unexpected(base_at(at + 1));
  std::uint32_t v = std::uint32_t(text[at] - '0') * 10 + std::uint32_t(text[at + 1] - '0');
  // Reported at the first digit, with the bounds for the message. It is not fatal.
  if (v < lo || v > hi) return std::unexpected(DatetimeError{Kind::OutOfRange, at, lo, hi});
  return DtParsed<std::uint32_t>{v, at + 2};
}

// The value is only a filler; callers use the end position and the error.
DtResult<std::size_t> literal(std::string_view text, std::size_t at, char c) {
  if (!char_at(text, at, c)) return std::unexpected(base_at(at));
  return DtParsed<std::size_t>{at + 1, at + 1};
}

// Returns the error from the enclosing function, or declares var and moves at past the parsed
// text. It needs a local named at, and it expands to several statements, so it can't be the
// unbraced body of an if.
#define DT_TRY(var, expr)          \
  auto var##_r = (expr);           \
  if (!var##_r) return std::unexpected(var##_r.error()); \
  auto var = var##_r->value;       \
  at = var##_r->end

// The day is checked only against 31 here, as the month's length depends on the year. 2023-02-29
// passes and is refused later by datetime_build.
DtResult<CivilDate> date_part(std::string_view text, std::size_t at) {
  DT_TRY(year, datetime_year(text, at));
  DT_TRY(dash1, literal(text, at, '-'));
  DT_TRY(month, two_digits(text, at, 1, 12));
  DT_TRY(dash2, literal(text, at, '-'));
  DT_TRY(day, two_digits(text, at, 1, 31));
  (void)dash1;
  (void)dash2;
  return DtParsed<CivilDate>{CivilDate{year, month, day}, at};
}

// Hour 24 passes here and is refused by datetime_build, which makes it a fatal error instead of a
// reason to try another form. Second 60 is let through for leap seconds.
DtResult<CivilTime> time_part(std::string_view text, std::size_t at) {
  DT_TRY(t, literal(text, at, 'T'));
  DT_TRY(hour, two_digits(text, at, 0, 24));
  DT_TRY(c1, literal(text, at, ':'));
  DT_TRY(minute, two_digits(text, at, 0, 59));
  DT_TRY(c2, literal(text, at, ':'));
  DT_TRY(second, two_digits(text, at, 0, 60));
  (void)t;
  (void)c1;
  (void)c2;
  return DtParsed<CivilTime>{CivilTime{hour, minute, second}, at};
}

// With with_fraction set the fraction is required, not optional, which is why the callers try both
// settings.
DtResult<Datetime> form_with_time(std::string_view text, std::size_t at, bool with_fraction) {
  DT_TRY(date, date_part(text, at));
  DT_TRY(time, time_part(text, at));
  std::uint32_t nanos = 0;
  if (with_fraction) {
    DT_TRY(fraction, datetime_fraction(text, at));
    nanos = fraction;
  }
  DT_TRY(zone, datetime_zone(text, at));
  auto built = datetime_build(date, time, nanos, zone, at);
  if (!built) return std::unexpected(built.error());
  return DtParsed<Datetime>{*built, at};
}

// Midnight at offset 0. Text after the date is left to the caller, who sees it from the end
// position.
DtResult<Datetime> form_date(std::string_view text, std::size_t at) {
  DT_TRY(date, date_part(text, at));
  auto built = datetime_build(date, CivilTime{}, 0, 0, at);
  if (!built) return std::unexpected(built.error());
  return DtParsed<Datetime>{*built, at};
}

#undef DT_TRY

// Days from 1970-01-01 to the given proleptic Gregorian date. Written out rather than through
// std::chrono::year, whose range (±32767) is narrower than the years a datetime holds.
std::int64_t days_from_civil(std::int64_t y, std::uint32_t m, std::uint32_t d) {
  // January and February count as the end of the previous year, which puts the leap day last. For
  // 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives
  // day 0.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years, so yoe stays within 0 to
  // 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; datetime_build checks it first.
std::uint32_t days_in_month(std::int64_t y, std::uint32_t m) {
  static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// The instants a datetime may hold, as seconds since the epoch.
const std::int64_t kMinSecs = days_from_civil(kDatetimeMinYear, 1, 1) * 86400;
// The last second of the last day, so the bound is inclusive.
const std::int64_t kMaxSecs = days_from_civil(kDatetimeMaxYear, 12, 31) * 86400 + 86399;

}  // namespace

std::string DatetimeError::message() const {
  switch (kind) {
    case Kind::Base:
      return fmt::format("unexpected character at byte {}", at);
    case Kind::InvalidInteger:
      return fmt::format("invalid integer at byte {}", at);
    case Kind::OutOfRange:
      return fmt::format("value at byte {} is outside the range {} to {}", at, lo, hi);
    case Kind::Invalid:
      return fmt::format("invalid datetime ending at byte {}", at);
  }
  return {};
}

// A fifth digit is left unread, so in a full date it fails where the dash is expected. Years read
// from text thus span -9999 to 9999, though datetime_build takes a wider range.
DtResult<std::int32_t> datetime_year(std::string_view text, std::size_t at) {
  bool negative = false;
  if (char_at(text, at, '-') || char_at(text, at, '+')) {
    negative = text[at] == '-';
    ++at;
  }
  std::int32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (!digit_at(text, at)) return std::unexpected(base_at(at));
    v = v * 10 + (text[at] - '0');
    ++at;
  }
  return DtParsed<std::int32_t>{negative ? -v : v, at};
}

DtResult<std::uint32_t> datetime_fraction(std::string_view text, std::size_t at) {
  if (!char_at(text, at, '.')) return std::unexpected(base_at(at));
  ++at;
  const std::size_t start = at;
  // A decimal fraction of a second, truncated to nanoseconds: digits past the ninth are dropped.
  std::uint32_t v = 0;
  while (digit_at(text, at)) {
    // Later digits are still consumed, so the zone is found after them, but they add nothing,
    // which keeps v below 1000000000 and within 32 bits.
    if (at - start < 9) v = v * 10 + std::uint32_t(text[at] - '0');
    ++at;
  }
  const std::size_t n = at - start;
  if (n == 0) return std::unexpected(DatetimeError{Kind::InvalidInteger, start});
  // For ".5", n is 1 and eight multiplications turn 5 into 500000000. With nine or more digits the
  // loop does not run.
  for (std::size_t i = n; i < 9; ++i) v *= 10;
  return DtParsed<std::uint32_t>{v, at};
}

DtResult<std::int32_t> datetime_zone(std::string_view text, std::size_t at) {
  if (char_at(text, at, 'Z')) return DtParsed<std::int32_t>{0, at + 1};
  if (!char_at(text, at, '+') && !char_at(text, at, '-')) return std::unexpected(base_at(at));
  const std::size_t start = at;
  const bool negative = text[at] == '-';
  ++at;
  auto hours = two_digits(text, at, 0, 24);
  if (!hours) return std::unexpected(hours.error());
  at = hours->end;
  if (!char_at(text, at, ':')) return std::unexpected(base_at(at));
  ++at;
  auto minutes = two_digits(text, at, 0, 59);
  if (!minutes) return std::unexpected(minutes.error());
  at = minutes->end;
  const std::int32_t secs = std::int32_t(hours->value * 3600 + minutes->value * 60);
  // Catches hour 24, which two_digits allows, and reports it at the sign. As examples of accepted
  // text, +02:00 gives 7200 and -05:30 gives -19800.
  if (secs >= 86400) return std::unexpected(base_at(start));
  return DtParsed<std::int32_t>{negative ? -secs : secs, at};
}

DtResult<Datetime> datetime_text_with_time(std::string_view text, std::size_t at) {
  auto full = form_with_time(text, at, true);
  // Only a non-fatal error goes on to the form without a fraction, which starts again at the
  // original position.
  if (full || full.error().fatal) return full;
  return form_with_time(text, at, false);
}

DtResult<Datetime> datetime_text(std::string_view text, std::size_t at) {
  auto timed = datetime_text_with_time(text, at);
  // Without the fatal test, 2024-05-06T24:00:00Z would fall back to its date alone and succeed
  // with the time left unread.
  if (timed || timed.error().fatal) return timed;
  return form_date(text, at);
}

std::expected<Datetime, DatetimeError> parse_datetime(std::string_view text) {
  auto parsed = datetime_text(text, 0);
  if (!parsed) return std::unexpected(parsed.error());
  // 2024-05-06T07:08 parses as a date ending at byte 10, so the error names byte 10, not the place
  // where the time broke off.
  if (parsed->end != text.size()) return std::unexpected(base_at(parsed->end));
  return parsed->value;
}

std::expected<Datetime, DatetimeError> datetime_build(CivilDate date, CivilTime time, std::uint32_t nanos,
                                                      std::int32_t offset, std::size_t end) {
  // The one error for all checks below; the last field makes it fatal.
  const DatetimeError invalid{Kind::Invalid, end, 0, 0, true};
  if (date.year < kDatetimeMinYear || date.year > kDatetimeMaxYear) return std::unexpected(invalid);
  if (date.month < 1 || date.month > 12) return std::unexpected(invalid);
  if (date.day < 1 || date.day > days_in_month(date.year, date.month)) return std::unexpected(invalid);
  if (time.hour > 23 || time.minute > 59 || time.second > 60) return std::unexpected(invalid);
  // Second 60, as the display writes a leap second, is carried on second 59.
  if (time.second == 60) {
    // Nanoseconds must be below one second here, because a full second is added to carry the leap
    // second: 23:59:60.5 becomes second 59 with 1500000000.
    if (nanos >= 1'000'000'000u) return std::unexpected(invalid);
    time.second = 59;
    nanos += 1'000'000'000u;
  }
  const bool leap_second = time.second == 59 && nanos <= 1'999'999'999u;
  if (nanos >= 1'000'000'000u && !leap_second) return std::unexpected(invalid);
  if (offset <= -86400 || offset >= 86400) return std::unexpected(invalid);
  const std::int64_t local = days_from_civil(date.year, date.month, date.day) * 86400 +
                             std::int64_t(time.hour) * 3600 + time.minute * 60 + time.second;
  // An offset east is ahead of UTC, so it is subtracted: 07:08:09+02:00 is 05:08:09 UTC.
  const std::int64_t utc = local - offset;
  // Checked again after the shift, since an offset can carry a date in the first or last year past
  // the limits.
  if (utc < kMinSecs || utc > kMaxSecs) return std::unexpected(invalid);
  return Datetime{utc, nanos};
}

}  // namespace tolvane::sql
