/*
 * Turns text into a date and time by walking a strftime-style format. run() goes through the
 * format and passes each '%' to specifier(), which moves the Reader along the text and stores what
 * it read in Fields; composite specifiers call run() again on the same Reader and Fields. Nothing
 * is interpreted while reading: resolve() combines and cross-checks the fields after the whole
 * text has been consumed, so their order in the format does not matter. A failed read abandons the
 * whole parse, which is why the Reader need not restore its position.
 */
#include "engine/fnc/datetime_format_parse.h"

#include <array>
#include <cstdint>
#include <string>

#include "engine/fnc/civil_date.h"

namespace tolvane::fnc {
namespace dtparse {
namespace {

// The names are lower case because Reader::name() folds only the text. The index plus one is the
// month number.
constexpr std::array<std::string_view, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                      "july",    "august",   "september", "october", "november", "december"};
// Monday comes first so that the index plus one is the ISO weekday number, with Sunday as 7.
constexpr std::array<std::string_view, 7> kWeekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

// What the format has read so far. An empty slot means the field was never read, which differs
// from a zero, and resolve() depends on that to choose between ways of giving the date and hour.
// Weekdays are stored as 1 to 7 from Monday, and nanos is already scaled to nanoseconds.
struct Fields {
  std::optional<std::int64_t> year, century, year2, month, day, ordinal, weekday, hour, hour12, minute, second,
      nanos, timestamp;
  std::optional<bool> pm;
};

// Both helpers know ASCII only and ignore the locale, so bytes of multi-byte characters are
// neither skipped nor folded.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A cursor over the text: `at` is the next unread byte and never passes s.size().
struct Reader {
  std::string_view s;
  std::size_t at = 0;

  // Between `min` and `max` digits, with a sign when `signed_ok`.
  std::optional<std::int64_t> number(std::size_t min, std::size_t max, bool signed_ok = false) {
    bool negative = false;
    if (signed_ok && at < s.size() && (s[at] == '+' || s[at] == '-')) {
      negative = s[at] == '-';
      ++at;
    }
    std::size_t n = 0;
    std::int64_t v = 0;
    // Reading is greedy up to max, which lets adjacent fields work: "%H%M" on "1230" takes 12 and
    // then 30.
    while (at < s.size() && n < max && s[at] >= '0' && s[at] <= '9') {
      // With v at most 922337203685477579, v * 10 + 9 still fits in 64 bits. A longer run of large
      // digits, such as nineteen nines, ends here instead of overflowing.
      if (v > (INT64_MAX - 9) / 10) return std::nullopt;
      v = v * 10 + (s[at] - '0');
      ++at;
      ++n;
    }
    // A sign without digits also ends here, since only digits are counted in n.
    if (n < min) return std::nullopt;
    return negative ? -v : v;
  }
  void spaces() {
    while (at < s.size() && space(s[at])) ++at;
  }
  // A name from the list, in full or its first three letters, in any case: its index.
  template <std::size_t N>
  std::optional<std::int64_t> name(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
      const std::string_view full = names[i];
      std::size_t k = 0;
      while (k < full.size() && at + k < s.size() && lower(s[at + k]) == full[k]) ++k;
      // No two names in either list share their first three letters, so the first match is the
      // only one. A partial match consumes exactly three: "Janu" reads "Jan" and leaves the "u"
      // for the format to match.
      if (k == full.size() || k >= 3) {
        at += k == full.size() ? k : 3;
        return static_cast<std::int64_t>(i);
      }
    }
    return std::nullopt;
  }
  bool literal(char c) {
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
};

// Stores a field and doubles as the failure check: an empty v means the read failed. A field read
// twice has to give the same value, so "%d %d" accepts "05 5" but refuses "05 6".
bool set(std::optional<std::int64_t>& slot, std::optional<std::int64_t> v) {
  if (!v) return false;
  if (slot && *slot != *v) return false;
  slot = v;
  return true;
}

bool fraction(Reader& r, Fields& f, std::size_t min, std::size_t max) {
  const std::size_t start = r.at;
  auto digits = r.number(min, max);
  if (!digits) return false;
  std::int64_t nanos = *digits;
  // Scales by the number of digits read, leading zeros included. For ".25" two digits were read,
  // so 25 is multiplied by ten seven times, giving 250000000.
  for (std::size_t n = r.at - start; n < 9; ++n) nanos *= 10;
  while (r.at < r.s.size() && r.s[r.at] >= '0' && r.s[r.at] <= '9') ++r.at;  // beyond nanoseconds
  return set(f.nanos, nanos);
}

// Reads a sign, two digits, a colon and two digits, and drops the numbers, so no field changes.
// The colon is required for "%:z" and optional for "%z", which takes both "+0530" and "+05:30".
bool offset(Reader& r, bool colon) {
  if (r.at >= r.s.size() || (r.s[r.at] != '+' && r.s[r.at] != '-')) return false;
  ++r.at;
  if (!r.number(2, 2)) return false;
  if (colon) {
    if (!r.literal(':')) return false;
  } else {
    r.literal(':');
  }
  return r.number(2, 2).has_value();
}

// Declared ahead because specifier() and run() call each other for the composite forms.
bool run(Reader& r, std::string_view format, Fields& f, int depth);

// Reads one specifier, whose '%' the caller has already removed. The format is taken by reference
// so that each character used here also disappears from the caller's view. A '%' at the very end
// has no specifier and fails.
bool specifier(Reader& r, std::string_view& format, Fields& f, int depth) {
  if (format.empty()) return false;
  char c = format.front();
  format.remove_prefix(1);
  if (c == ':') {
    if (format.empty() || format.front() != 'z') return false;
    format.remove_prefix(1);
    return offset(r, true);
  }
  if (c == '.' || (c >= '0' && c <= '9')) {
    const bool dot = c == '.';
    std::size_t width = 0;
    if (dot) {
      if (format.empty()) return false;
      c = format.front();
      format.remove_prefix(1);
    }
    if (c >= '0' && c <= '9') {
      // A width of 0 stands for "%.f" without a digit from here on, as the digits allowed are 3, 6
      // and 9.
      width = static_cast<std::size_t>(c - '0');
      if (width != 3 && width != 6 && width != 9) return false;
      if (format.empty() || format.front() != 'f') return false;
      format.remove_prefix(1);
    } else if (c != 'f' || !dot) {
      return false;
    }
    if (dot) {
      // "%.f" may be absent altogether; a point must be followed by digits.
      if (!r.literal('.')) return width == 0;
      return width == 0 ? fraction(r, f, 1, 9) : fraction(r, f, width, width);
    }
    return fraction(r, f, width, width);
  }
  switch (c) {
    case 'Y': return set(f.year, r.number(1, 19, true));
    case 'C': return set(f.century, r.number(1, 2));
    case 'y': return set(f.year2, r.number(1, 2));
    case 'm': return set(f.month, r.number(1, 2));
    case 'b': case 'h': case 'B': {
      auto m = r.name(kMonths);
      // A failed name has to stay empty rather than become a number, so that set() refuses it.
      return set(f.month, m ? std::optional<std::int64_t>(*m + 1) : std::nullopt);
    }
    case 'd': return set(f.day, r.number(1, 2));
    case 'e': r.spaces(); return set(f.day, r.number(1, 2));
    case 'j': return set(f.ordinal, r.number(1, 3));
    case 'a': case 'A': {
      auto w = r.name(kWeekdays);
      return set(f.weekday, w ? std::optional<std::int64_t>(*w + 1) : std::nullopt);
    }
    case 'u': {
      auto w = r.number(1, 1);
      return w && *w >= 1 && *w <= 7 && set(f.weekday, w);
    }
    case 'w': {
      auto w = r.number(1, 1);
      // Sunday is 0 in this numbering and is stored as 7, so it agrees with the slot that %u and
      // %a fill.
      return w && *w <= 6 && set(f.weekday, *w == 0 ? 7 : *w);
    }
    case 'H': return set(f.hour, r.number(1, 2));
    case 'k': r.spaces(); return set(f.hour, r.number(1, 2));
    case 'I': return set(f.hour12, r.number(1, 2));
    case 'l': r.spaces(); return set(f.hour12, r.number(1, 2));
    case 'p': case 'P': {
      if (r.at + 2 > r.s.size()) return false;
      const char a = lower(r.s[r.at]);
      if ((a != 'a' && a != 'p') || lower(r.s[r.at + 1]) != 'm') return false;
      r.at += 2;
      // The same agreement rule as in set(), written out because this slot holds a bool.
      if (f.pm && *f.pm != (a == 'p')) return false;
      f.pm = a == 'p';
      return true;
    }
    case 'M': return set(f.minute, r.number(1, 2));
    case 'S': return set(f.second, r.number(1, 2));
    case 'f': return fraction(r, f, 1, 9);
    case 's': return set(f.timestamp, r.number(1, 19, true));
    case 'z': return offset(r, false);
    // Composites share the Reader and Fields of the outer format, so their fields have to agree
    // with those read elsewhere in it.
    case 'D': return run(r, "%m/%d/%y", f, depth + 1);
    case 'x': return run(r, "%m/%d/%y", f, depth + 1);
    case 'F': return run(r, "%Y-%m-%d", f, depth + 1);
    case 'v': return run(r, "%e-%b-%Y", f, depth + 1);
    case 'R': return run(r, "%H:%M", f, depth + 1);
    case 'T': case 'X': return run(r, "%H:%M:%S", f, depth + 1);
    case 'r': return run(r, "%I:%M:%S %p", f, depth + 1);
    case 'c': return run(r, "%a %b %e %H:%M:%S %Y", f, depth + 1);
    case '+': return run(r, "%Y-%m-%dT%H:%M:%S%.f%:z", f, depth + 1);
    case '%': return r.literal('%');
    case 't': case 'n': r.spaces(); return true;
    default: return false;  // an unknown specifier reads nothing
  }
}

bool run(Reader& r, std::string_view format, Fields& f, int depth) {
  // The caller's format runs at depth 0 and a composite at 1. No composite above contains another,
  // so the limit leaves room for one more level of nesting.
  if (depth > 2) return false;
  while (!format.empty()) {
    const char c = format.front();
    format.remove_prefix(1);
    if (c == '%') {
      if (!specifier(r, format, f, depth)) return false;
    } else if (space(c)) {
      r.spaces();
    } else if (!r.literal(c)) {
      return false;
    }
  }
  return true;
}

// Builds the result from whatever was read, or nothing when fields are missing, out of range or in
// conflict.
std::optional<sql::Datetime> resolve(const Fields& f) {
  // A timestamp settles date and time by itself; apart from the nanoseconds, no other field is
  // consulted.
  if (f.timestamp) {
    const std::int64_t secs = *f.timestamp;
    return sql::Datetime{secs, static_cast<std::uint32_t>(f.nanos.value_or(0))};
  }
  std::optional<std::int64_t> year = f.year;
  // With a century, 19 and 85 make 1985. Without one, 00 to 69 fall in the 2000s and 70 to 99 in
  // the 1900s, so 69 is 2069 and 70 is 1970. A full year takes precedence over both.
  if (!year && f.year2) year = (f.century ? *f.century * 100 : (*f.year2 < 70 ? 2000 : 1900)) + *f.year2;
  if (!year && f.century) return std::nullopt;
  if (!year) return std::nullopt;
  // Checked before any calendar arithmetic, which keeps the day count and its product with 86400
  // far inside 64 bits.
  if (*year < -262143 || *year > 262142) return std::nullopt;
  std::int64_t day = 0;
  if (f.month || f.day) {
    if (!f.month || !f.day || *f.month < 1 || *f.month > 12) return std::nullopt;
    const auto m = static_cast<unsigned>(*f.month);
    if (*f.day < 1 || *f.day > days_in_month(*year, m)) return std::nullopt;
    day = day_from_civil(*year, m, static_cast<unsigned>(*f.day));
    // When month and day give the date, the day of the year is only a check: 2024-03-01 has to be
    // day 61.
    if (f.ordinal && static_cast<unsigned>(*f.ordinal) != day_of_year(day)) return std::nullopt;
  } else if (f.ordinal) {
    if (*f.ordinal < 1 || *f.ordinal > (leap_year(*year) ? 366 : 365)) return std::nullopt;
    // Day 1 is January 1, hence the minus one. Day 60 of 2024 is February 29.
    day = day_from_civil(*year, 1, 1) + *f.ordinal - 1;
  } else {
    return std::nullopt;
  }
  if (f.weekday && static_cast<unsigned>(*f.weekday) != iso_weekday(day)) return std::nullopt;
  std::int64_t hour = 0;
  if (f.hour) {
    if (*f.hour > 23) return std::nullopt;
    hour = *f.hour;
    // Taking both sides modulo 12 lets 12 on the short clock match hours 0 and 12, and 3 match 15.
    if (f.hour12 && (*f.hour12 % 12) != hour % 12) return std::nullopt;
    if (f.pm && *f.pm != (hour >= 12)) return std::nullopt;
  } else if (f.hour12 && f.pm) {
    if (*f.hour12 < 1 || *f.hour12 > 12) return std::nullopt;
    // The modulo turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12 and 11 PM
    // is 23.
    hour = *f.hour12 % 12 + (*f.pm ? 12 : 0);
  } else {
    return std::nullopt;
  }
  if (!f.minute || *f.minute > 59) return std::nullopt;
  const std::int64_t second = f.second.value_or(0);
  if (second > 60) return std::nullopt;  // 60 is a leap second
  std::int64_t nanos = f.nanos.value_or(0);
  std::int64_t secs = day * 86400 + hour * 3600 + *f.minute * 60 + second;
  // A leap second is kept as second 59 with a billion extra nanoseconds, so 23:59:60 does not slip
  // into the next day. The sum stays below two billion and fits the 32-bit field.
  if (second == 60) {
    secs -= 1;
    nanos += 1'000'000'000;
  }
  return sql::Datetime{secs, static_cast<std::uint32_t>(nanos)};
}

}  // namespace
}  // namespace dtparse

std::optional<sql::Datetime> parse_datetime_with_format(std::string_view text, std::string_view format) {
  dtparse::Reader reader{text};
  dtparse::Fields fields;
  if (!dtparse::run(reader, format, fields, 0)) return std::nullopt;
  // Text left after the format ends is a mismatch: "%H:%M" does not accept "10:30x".
  if (reader.at != text.size()) return std::nullopt;
  return dtparse::resolve(fields);
}

}  // namespace tolvane::fnc
