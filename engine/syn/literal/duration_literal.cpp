/*
 * Turns text such as "1h30m" into a Duration of seconds and nanoseconds. The literal rule takes
 * one number-and-unit part, then more parts until one misses, checks what follows, and folds the
 * parts with a saturating add. Too large a number in one part is an error, while too large a sum
 * is clamped to the maximum. That error is final when a whole unit follows the digits and
 * recoverable otherwise, so other number rules can still try the text.
 */
#include "engine/syn/literal/duration_literal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/sql/value/duration.h"
#include "engine/syn/frame/combinators.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/lex/literal_ending.h"

namespace tolvane::syn {
namespace {

constexpr std::uint64_t kMaxSecs = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kMaxNanos = 999'999'999;
constexpr std::uint64_t kNanosPerSec = 1'000'000'000;

enum class Scale : std::uint8_t { Divide, Multiply };

struct TimeUnit {
  std::string_view text;
  Scale scale;
  std::uint64_t factor;  // per second (Divide) or seconds per unit (Multiply)
};

// In the order they are tried: "ms" before "m", "µs" and "us" before "s".
constexpr std::array<TimeUnit, 10> kUnits = {{
    {"ns", Scale::Divide, 1'000'000'000},
    {"\u00b5s", Scale::Divide, 1'000'000},
    {"us", Scale::Divide, 1'000'000},
    {"ms", Scale::Divide, 1'000},
    {"s", Scale::Multiply, 1},
    {"m", Scale::Multiply, 60},
    {"h", Scale::Multiply, 3'600},
    {"d", Scale::Multiply, 86'400},
    {"w", Scale::Multiply, 604'800},
    {"y", Scale::Multiply, 31'536'000},
}};

constexpr sql::Duration kMaxDuration{kMaxSecs, kMaxNanos};

}  // namespace

// Expects both nanos below one second: their sum is then under two seconds, so one carry is
// enough.
sql::Duration duration_saturating_add(sql::Duration a, sql::Duration b) {
  if (a.secs > kMaxSecs - b.secs) return kMaxDuration;
  std::uint64_t secs = a.secs + b.secs;
  std::uint64_t nanos = std::uint64_t(a.nanos) + b.nanos;
  if (nanos >= kNanosPerSec) {
    nanos -= kNanosPerSec;
    // The check above covered only the seconds; the carry can still push a full seconds count past
    // its maximum and wrap it to 0.
    if (secs == kMaxSecs) return kMaxDuration;
    ++secs;
  }
  return sql::Duration{secs, static_cast<std::uint32_t>(nanos)};
}

Outcome<sql::Duration> duration_part(Input in) {
  std::size_t n = 0;
  while (n < in.size() && in[n] >= '0' && in[n] <= '9') ++n;
  const Input digits = in.substr(0, n);
  if (n == 0) return recoverable(ParseError::BadInteger{digits, IntErrorKind::Empty});
  const Input after = in.substr(n);
  // A unit counts only where a word does not go on after it: "9…9dec" is a decimal, not days.
  const auto unit_ends = [](Input rest) {
    return rest.empty() || !((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z') || rest[0] == '_');
  };
  const bool unit_follows = std::ranges::any_of(
      kUnits, [&](const TimeUnit& u) { return after.starts_with(u.text) && unit_ends(after.substr(u.text.size())); });
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. After 1844674407370955161 the limit for a
    // next digit 5 is that same number, which passes; for 6 it is one less, which overflows.
    if (value > (kMaxSecs - d) / 10) {
      // With a unit after it the text can only be a duration, and one too long to hold.
      ParseError too_large = ParseError::BadInteger{digits, IntErrorKind::PosOverflow};
      return unit_follows ? failure(std::move(too_large)) : recoverable(std::move(too_large));
    }
    value = value * 10 + d;
  }
  for (const TimeUnit& unit : kUnits) {
    if (!after.starts_with(unit.text)) continue;
    const Input rest = after.substr(unit.text.size());
    if (unit.scale == Scale::Divide) {
      // Nanoseconds per unit: for "ms" 1'000'000, so 1500 gives 1 s and 500 * 1'000'000 ns. The
      // remainder is below factor, so the product stays under one second and fits 32 bits.
      const std::uint64_t per_nano = kNanosPerSec / unit.factor;
      return success(rest, sql::Duration{value / unit.factor, static_cast<std::uint32_t>((value % unit.factor) * per_nano)});
    }
    // Dividing the limit avoids a wrapping product: 30500568904943 weeks still fit, 30500568904944
    // do not.
    if (value > kMaxSecs / unit.factor) {
      ParseError too_large = ParseError::BadInteger{digits, IntErrorKind::PosOverflow};
      return unit_ends(rest) ? failure(std::move(too_large)) : recoverable(std::move(too_large));
    }
    return success(rest, sql::Duration{value * unit.factor, 0});
  }
  return plain(after);
}

Outcome<sql::Duration> duration_literal(Input in) {
  return expect_as("a duration", [&]() -> Outcome<sql::Duration> {
    auto [after_first, first] = PARSE(duration_part(in));
    // A recoverable miss only ends the list; a final error, as in "1h9999999999999999999y", ends
    // the literal.
    auto [rest, more] = PARSE(many0(after_first, duration_part));
    auto ending = literal_ending(rest);
    if (!ending.has_value()) return pass(std::move(ending).error());
    sql::Duration sum = first;
    for (const sql::Duration& part : more) sum = duration_saturating_add(sum, part);
    return success(rest, sum);
  }());
}

}  // namespace tolvane::syn
