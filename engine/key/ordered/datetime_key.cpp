/*
 * Writes a datetime into a key as UTC text with a terminator, and reads it back. Writing splits
 * the seconds into days and time of day, turns the days into a calendar date and prints the
 * shortest of three fraction widths that loses nothing. Reading first tries a strict parser for
 * that same form, with any zone offset, and falls back to the general SQL datetime parser when it
 * gives no value.
 */
#include "engine/key/ordered/datetime_key.h"

#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "engine/key/ordered/writer.h"
#include "engine/sql/text/datetime_text.h"

namespace tolvane::key::ordered {
namespace {

constexpr std::int64_t kSecsPerDay = 86400;
constexpr std::uint32_t kNanosPerSec = 1'000'000'000u;

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a date of the proleptic Gregorian calendar.
Civil civil_from_days(std::int64_t days) {
  // Moves day zero to 0000-03-01. With years starting in March the leap day comes last, so it
  // never shifts the months before it.
  days += 719468;
  // Rounds down for negative days too, which keeps doe within 0 to 146096, the days of one
  // 400-year cycle.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 0 of the input reaches doy 306, so mp is 10, giving day 1 of
  // month 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, hence the added 1: 369 + 1600 + 1
  // = 1970.
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// --- reading: the forms the writer produces, with any zone offset ---

class Scan {
 public:
  explicit Scan(std::string_view t) : t_(t) {}
  bool done() const { return at_ == t_.size(); }
  bool take(char c) {
    if (at_ < t_.size() && t_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Between min and max digits, as a number.
  std::optional<std::int64_t> digits(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    std::int64_t v = 0;
    while (at_ < t_.size() && n < max && t_[at_] >= '0' && t_[at_] <= '9') {
      v = v * 10 + (t_[at_] - '0');
      ++at_;
      ++n;
    }
    // Too few digits leave the position advanced; the parser gives up at once in that case, so
    // nothing needs rewinding.
    if (n < min) return std::nullopt;
    last_count_ = n;
    return v;
  }
  std::size_t last_count() const { return last_count_; }
  std::size_t at() const { return at_; }

 private:
  std::string_view t_;
  std::size_t at_ = 0;
  std::size_t last_count_ = 0;
};

// An empty optional means the text is not in this form; a filled one holds whatever datetime_build
// answered, value or error.
std::optional<std::expected<sql::Datetime, sql::DatetimeError>> parse_key_form(std::string_view text) {
  Scan s(text);
  bool negative = false;
  bool signed_year = false;
  if (s.take('-')) {
    negative = signed_year = true;
  } else if (s.take('+')) {
    signed_year = true;
  }
  // Enough digits for every year the engine holds, few enough never to overflow.
  auto year = s.digits(4, signed_year ? 9 : 4);
  if (!year || !s.take('-')) return std::nullopt;
  auto month = s.digits(2, 2);
  if (!month || !s.take('-')) return std::nullopt;
  auto day = s.digits(2, 2);
  if (!day || !s.take('T')) return std::nullopt;
  auto hour = s.digits(2, 2);
  if (!hour || !s.take(':')) return std::nullopt;
  auto minute = s.digits(2, 2);
  if (!minute || !s.take(':')) return std::nullopt;
  auto second = s.digits(2, 2);
  if (!second) return std::nullopt;
  std::uint32_t nanos = 0;
  if (s.take('.')) {
    auto fraction = s.digits(1, 9);
    if (!fraction) return std::nullopt;
    std::int64_t scaled = *fraction;
    // Scales by the digits actually read: ".5" is 5 with one digit, so eight multiplications give
    // 500000000 nanoseconds.
    for (std::size_t i = s.last_count(); i < 9; ++i) scaled *= 10;
    nanos = static_cast<std::uint32_t>(scaled);
  }
  std::int32_t offset = 0;
  if (!s.take('Z')) {
    const bool east = s.take('+');
    if (!east && !s.take('-')) return std::nullopt;
    auto oh = s.digits(2, 2);
    if (!oh || !s.take(':')) return std::nullopt;
    auto om = s.digits(2, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // Seconds east of UTC, negative to the west: "+05:30" gives 5 * 3600 + 30 * 60 = 19800.
    offset = static_cast<std::int32_t>((*oh * 3600 + *om * 60) * (east ? 1 : -1));
  }
  if (!s.done()) return std::nullopt;
  const std::int64_t y = negative ? -*year : *year;
  if (y < sql::kDatetimeMinYear || y > sql::kDatetimeMaxYear) return std::nullopt;
  std::uint32_t sec = static_cast<std::uint32_t>(*second);
  // The reverse of the writer's form: second 60 is held as 59 with a billion nanoseconds added.
  if (sec == 60) {  // a leap second
    sec = 59;
    nanos += kNanosPerSec;
  }
  return sql::datetime_build(
      sql::CivilDate{static_cast<std::int32_t>(y), static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day)},
      sql::CivilTime{static_cast<std::uint32_t>(*hour), static_cast<std::uint32_t>(*minute), sec}, nanos, offset,
      s.at());
}

}  // namespace

std::string datetime_key_text(const sql::Datetime& dt) {
  std::int64_t days = dt.secs / kSecsPerDay;
  std::int64_t rem = dt.secs % kSecsPerDay;
  // Division truncates toward zero, so times before 1970 need a step back: -1 second becomes day
  // -1 and 86399, which is 1969-12-31T23:59:59.
  if (rem < 0) {
    rem += kSecsPerDay;
    days -= 1;
  }
  const Civil c = civil_from_days(days);
  std::uint32_t second = static_cast<std::uint32_t>(rem % 60);
  std::uint32_t fraction = dt.nanos;
  if (fraction >= kNanosPerSec) {
    second += 1;  // shown as 60
    fraction -= kNanosPerSec;
    // Caps an out-of-range value at 999999999, so the fraction never needs more than nine digits.
    if (fraction >= kNanosPerSec) fraction = kNanosPerSec - 1;
  }
  std::string out;
  // Years outside four digits carry a sign, which lets the reader accept more digits: 10000 is
  // "+10000", and -44 is "-0044".
  if (c.year >= 0 && c.year <= 9999) {
    out = fmt::format("{:04}", c.year);
  } else if (c.year > 9999) {
    out = fmt::format("+{:04}", c.year);
  } else {
    out = fmt::format("-{:04}", -c.year);
  }
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", c.month, c.day, rem / 3600, (rem / 60) % 60, second);
  if (fraction != 0) {
    // 500000000 prints as .500, 250000 as .000250 and 1500 as .000001500.
    if (fraction % 1'000'000 == 0) {
      out += fmt::format(".{:03}", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
      out += fmt::format(".{:06}", fraction / 1'000);
    } else {
      out += fmt::format(".{:09}", fraction);
    }
  }
  out.push_back('Z');
  return out;
}

void datetime_ordered_write(KeyBytes& out, const sql::Datetime& dt) {
  const std::string text = datetime_key_text(dt);  // ASCII, never 0x00
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(kTextEnd);
}

DecodeResult<sql::Datetime> datetime_ordered_read(Reader& in) {
  auto text = in.read_text();
  if (!text) return decode_failure(std::move(text).error());
  // An error from the strict parser is dropped here too, so the message a caller sees is the
  // general parser's.
  if (auto own = parse_key_form(*text); own && own->has_value()) return **own;
  auto general = sql::parse_datetime(*text);
  if (general) return *general;
  return decode_failure(err::KeyDecodeError::message(general.error().message()));
}

}  // namespace tolvane::key::ordered
