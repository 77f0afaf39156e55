/*
 * Turns a datetime into UTC text by walking a strftime-style pattern once from left to right.
 * format_datetime splits the seconds into a day, a calendar date and a second of the day, then
 * calls write until the pattern is used up. Each call takes one literal byte or one specifier off
 * the front of the shared view and appends its text to the output. Composite specifiers such as %F
 * feed a fixed pattern back through write, so they use the same field code. A false from write
 * stops the whole job, and the partial output is dropped.
 */
#include "engine/fnc/time_format.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "engine/fnc/args.h"
#include "engine/fnc/civil_date.h"

namespace tolvane::fnc {
namespace tfmt {
namespace {

// Bounds the result rather than the pattern, because a short specifier can expand a lot: the two
// bytes of %c become 24 characters for a four-digit year.
constexpr std::size_t kOutputLimit = std::size_t{1} << 20;

constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                          "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};

// One datetime split up once before the loop, so that the specifiers read ready fields. All fields
// describe the same instant and have to be filled together.
struct Parts {
  std::int64_t day = 0;  // days since 1970-01-01
  CivilDate date;
  std::int64_t second_of_day = 0;
  // May be 1'000'000'000 or more, which stands for a leap second: %S then shows one second more
  // and the fractions wrap to the part below a second.
  std::uint32_t nanos = 0;
  // The unsplit count since 1970, kept for %s alone.
  std::int64_t secs = 0;
};

// A pad of 0 (the char value, not the digit) means no padding. Negative values skip the padding
// too, so the century of year -1 comes out as "-1".
void number(std::string& out, std::int64_t v, int width, char pad) {
  if (pad == 0 || v < 0) {
    out += fmt::format("{}", v);
  } else if (pad == ' ') {
    out += fmt::format("{:>{}}", v, width);
  } else {
    out += fmt::format("{:0{}}", v, width);
  }
}

// Outside 0 to 9999 the sign is forced and counts towards the width of five, so -1 gives "-0001"
// and 10000 gives "+10000"; the pad flag has no effect there.
void year(std::string& out, std::int64_t y, char pad) {
  if (y >= 0 && y <= 9999) {
    number(out, y, 4, pad);
  } else {
    out += fmt::format("{:+05}", y);
  }
}

void fraction(std::string& out, std::uint32_t nanos, int width) {
  // Drops the whole second that a leap second carries in nanos, so the result can't outgrow the
  // width. The divisions below cut digits off and don't round.
  nanos %= 1'000'000'000;
  if (width == 3) out += fmt::format("{:03}", nanos / 1'000'000);
  if (width == 6) out += fmt::format("{:06}", nanos / 1'000);
  if (width == 9) out += fmt::format("{:09}", nanos);
}

std::int64_t week_of_year(const Parts& p, unsigned first_weekday_iso) {
  // Weeks start on `first_weekday_iso` (7 Sunday, 1 Monday); days before the first such day are week 0.
  const std::int64_t yday = day_of_year(p.day) - 1;
  const std::int64_t wday = iso_weekday(p.day);  // 1..7
  // Adding 7 keeps the remainder from going negative: Thursday (4) with Sunday weeks (7) gives (4
  // - 7 + 7) % 7 = 4.
  const std::int64_t offset = (wday - first_weekday_iso + 7) % 7;  // days since the week's start
  // For Thursday 1 January 1970 and Sunday weeks this is (0 - 4 + 7) / 7 = 0; the first Sunday, 4
  // January, gives (3 - 0 + 7) / 7 = 1.
  return (yday - offset + 7) / 7;
}

// Declared ahead because composite and write call each other. The composite patterns hold only
// plain fields, so the recursion ends one level down.
bool write(std::string& out, std::string_view& pattern, const Parts& p, int depth);

bool composite(std::string& out, std::string_view text, const Parts& p, int depth) {
  std::string_view sub = text;
  while (!sub.empty()) {
    if (!write(out, sub, p, depth + 1)) return false;
  }
  return true;
}

// Writes the next literal or specifier of `pattern`, taking it off; false for an unknown one.
bool write(std::string& out, std::string_view& pattern, const Parts& p, int depth) {
  // Needs a non-empty pattern; both calling loops test for that first.
  const char c = pattern.front();
  pattern.remove_prefix(1);
  if (c != '%') {
    out.push_back(c);
    return true;
  }
  if (pattern.empty()) return false;
  char pad = '0';
  char s = pattern.front();
  // Takes at most one flag. A second one is then read as the specifier and refused.
  if (s == '-' || s == '_' || s == '0') {
    pad = s == '-' ? 0 : s == '_' ? ' ' : '0';
    pattern.remove_prefix(1);
    if (pattern.empty()) return false;
    s = pattern.front();
  }
  pattern.remove_prefix(1);
  const std::int64_t hour = p.second_of_day / 3600;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const std::int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
  // For the fields that pad with spaces by default: day 5 under %e is " 5", while %-e still gives
  // "5".
  const char space_pad = pad == '0' ? ' ' : pad;
  switch (s) {
    case 'Y': year(out, p.date.year, pad); return true;
    // Floor division pairs with the floor remainder of %y: year -1 is century -1 and two-digit
    // year 99, and -1 * 100 + 99 = -1.
    case 'C': number(out, floor_div(p.date.year, 100), 2, pad); return true;
    case 'y': number(out, floor_mod(p.date.year, 100), 2, pad); return true;
    case 'm': number(out, p.date.month, 2, pad); return true;
    case 'b': case 'h': out += kMonthNames[p.date.month - 1].substr(0, 3); return true;
    case 'B': out += kMonthNames[p.date.month - 1]; return true;
    case 'd': number(out, p.date.day, 2, pad); return true;
    case 'e': number(out, p.date.day, 2, space_pad); return true;
    case 'j': number(out, day_of_year(p.day), 3, pad); return true;
    case 'a': out += kDayNames[iso_weekday(p.day) - 1].substr(0, 3); return true;
    case 'A': out += kDayNames[iso_weekday(p.day) - 1]; return true;
    case 'u': number(out, iso_weekday(p.day), 1, pad); return true;
    // Maps the ISO Sunday, 7, to 0 and leaves Monday to Saturday at 1 to 6.
    case 'w': number(out, iso_weekday(p.day) % 7, 1, pad); return true;
    case 'U': number(out, week_of_year(p, 7), 2, pad); return true;
    case 'W': number(out, week_of_year(p, 1), 2, pad); return true;
    // The ISO week year can differ from the calendar year near New Year: 1 January 2021 lies in
    // week 53 of 2020.
    case 'G': year(out, iso_week(p.day).year, pad); return true;
    case 'g': number(out, floor_mod(iso_week(p.day).year, 100), 2, pad); return true;
    case 'V': number(out, iso_week(p.day).week, 2, pad); return true;
    case 'H': number(out, hour, 2, pad); return true;
    case 'k': number(out, hour, 2, space_pad); return true;
    case 'I': number(out, hour12, 2, pad); return true;
    case 'l': number(out, hour12, 2, space_pad); return true;
    case 'p': out += hour < 12 ? "AM" : "PM"; return true;
    case 'P': out += hour < 12 ? "am" : "pm"; return true;
    case 'M': number(out, p.second_of_day / 60 % 60, 2, pad); return true;
    // A leap second stored as second 59 with nanos of a full second or more prints as 60.
    case 'S': number(out, p.second_of_day % 60 + (p.nanos >= 1'000'000'000 ? 1 : 0), 2, pad); return true;
    case 'f': fraction(out, p.nanos, 9); return true;
    case 's': out += fmt::format("{}", p.secs); return true;
    case 'Z': out += "UTC"; return true;
    case 'z': out += "+0000"; return true;
    case ':':
      if (pattern.empty() || pattern.front() != 'z') return false;
      pattern.remove_prefix(1);
      out += "+00:00";
      return true;
    case '.': {
      if (pattern.empty()) return false;
      const char w = pattern.front();
      if (w == 'f') {
        pattern.remove_prefix(1);
        const std::uint32_t n = p.nanos % 1'000'000'000;
        if (n == 0) return true;
        out.push_back('.');
        // Picks the shortest width that loses nothing: 500'000'000 gives ".500", 1'500'000 gives
        // ".001500" and 1 gives ".000000001".
        fraction(out, n, n % 1'000'000 == 0 ? 3 : n % 1'000 == 0 ? 6 : 9);
        return true;
      }
      // The size test has to come before pattern[1] is read.
      if ((w == '3' || w == '6' || w == '9') && pattern.size() >= 2 && pattern[1] == 'f') {
        pattern.remove_prefix(2);
        out.push_back('.');
        fraction(out, p.nanos, w - '0');
        return true;
      }
      return false;
    }
    case '3': case '6': case '9':
      if (pattern.empty() || pattern.front() != 'f') return false;
      pattern.remove_prefix(1);
      fraction(out, p.nanos, s - '0');
      return true;
    case 'D': case 'x': return composite(out, "%m/%d/%y", p, depth);
    case 'F': return composite(out, "%Y-%m-%d", p, depth);
    case 'v': return composite(out, "%e-%b-%Y", p, depth);
    case 'R': return composite(out, "%H:%M", p, depth);
    case 'T': case 'X': return composite(out, "%H:%M:%S", p, depth);
    case 'r': return composite(out, "%I:%M:%S %p", p, depth);
    case 'c': return composite(out, "%a %b %e %H:%M:%S %Y", p, depth);
    case '+': return composite(out, "%Y-%m-%dT%H:%M:%S%.f%:z", p, depth);
    case 't': out.push_back('\t'); return true;
    case 'n': out.push_back('\n'); return true;
    case '%': out.push_back('%'); return true;
    default: return false;
  }
}

}  // namespace
}  // namespace tfmt

Result<std::string> format_datetime(std::string_view name, const sql::Datetime& datetime, std::string_view pattern) {
  tfmt::Parts p;
  p.secs = datetime.secs;
  // Floor division keeps times before 1970 right: -1 second is day -1 and second 86399, which is
  // 1969-12-31 23:59:59.
  p.day = floor_div(datetime.secs, 86400);
  p.second_of_day = floor_mod(datetime.secs, 86400);
  p.nanos = datetime.nanos;
  p.date = civil_from_day(p.day);
  std::string out;
  const std::string_view whole = pattern;
  while (!pattern.empty()) {
    // Taken before write, which shortens the pattern even when it fails. It is a byte offset: in
    // "%Y-%Q" the error names position 3 and quotes "%Q".
    const std::size_t at = whole.size() - pattern.size();
    if (!tfmt::write(out, pattern, p, 0)) {
      return fail(invalid_arguments(
          name, fmt::format("The format has an unknown specifier at position {}: '{}'", at,
                            whole.substr(at, std::min<std::size_t>(whole.size() - at, 2)))));
    }
    // Checked after each step, so the output can pass the limit by one field or composite before
    // it is refused; exactly the limit is accepted.
    if (out.size() > tfmt::kOutputLimit) {
      return fail(invalid_arguments(name, fmt::format("Output must not exceed {} bytes.", tfmt::kOutputLimit)));
    }
  }
  return out;
}

}  // namespace tolvane::fnc
