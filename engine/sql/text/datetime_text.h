// The datetime text the engine reads: RFC 3339 with a four-digit (optionally signed) year.
//
//   2024-05-06T07:08:09.5+02:00   date, time, fraction, zone
//   2024-05-06T07:08:09Z          date, time, zone
//   2024-05-06                    date alone, midnight UTC
//
// Only "T" and "Z" in capitals. The parsers work on a text and a byte position in it and return the
// value with the position after it, so the query parser can embed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/sql/value/datetime.h"

namespace tolvane::sql {

struct DatetimeError {
  enum class Kind : std::uint8_t {
    Base,            // the text does not go on as required at `at`
    InvalidInteger,  // a digit run that is empty or too large
    OutOfRange,      // a number outside [lo, hi]
    Invalid,         // the fields name no instant (date, time or range); reported after the text
  };
  Kind kind = Kind::Base;
  std::size_t at = 0;  // byte offset into the text handed to the parser
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  // A fatal error stops the alternatives: the text was a datetime but names no instant.
  bool fatal = false;
  bool operator==(const DatetimeError&) const = default;
  std::string message() const;
};

template <class T>
struct DtParsed {
  T value;
  std::size_t end;  // byte offset just after the parsed text
};

template <class T>
using DtResult = std::expected<DtParsed<T>, DatetimeError>;

// Years the engine can hold: -262143 to 262142.
inline constexpr std::int32_t kDatetimeMinYear = -262143;
inline constexpr std::int32_t kDatetimeMaxYear = 262142;

struct CivilDate {
  std::int32_t year = 0;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
};
struct CivilTime {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
};

// An optional "-" or "+" and exactly four digits.
DtResult<std::int32_t> datetime_year(std::string_view text, std::size_t at = 0);
// "." and at least one digit, scaled to nanoseconds (.5 is 500000000); digits past the ninth are
// dropped.
DtResult<std::uint32_t> datetime_fraction(std::string_view text, std::size_t at = 0);
// "Z", or a sign with hh:mm below 24 hours: the offset in seconds east of UTC.
DtResult<std::int32_t> datetime_zone(std::string_view text, std::size_t at = 0);
// The three forms, in order; when none parses, the date-only form's error.
DtResult<Datetime> datetime_text(std::string_view text, std::size_t at = 0);
// Only the two forms with a time (quoted literals use these).
DtResult<Datetime> datetime_text_with_time(std::string_view text, std::size_t at = 0);
// The whole text must be one datetime.
std::expected<Datetime, DatetimeError> parse_datetime(std::string_view text);

// Checks the fields and converts local time at `offset` seconds east to UTC. `end` is the position
// reported on failure. A leap second is either second 60 with nanos below 1000000000 or second 59
// with nanos up to 1999999999; both give the second-59 form.
std::expected<Datetime, DatetimeError> datetime_build(CivilDate date, CivilTime time, std::uint32_t nanos,
                                                      std::int32_t offset, std::size_t end = 0);

}  // namespace tolvane::sql
