// The duration:: built-ins: a duration as a whole count of a unit (a year is 365 days), and a
// count of a unit as a duration. A result beyond the 64-bit range of its kind is refused rather
// than wrapped.
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"

namespace tolvane::fnc {
namespace durfns {
namespace {

// Each per_sec passed to from_count below divides this evenly, so kNanosPerSec / per_sec is an
// exact number of nanoseconds per unit.
constexpr std::uint64_t kNanosPerSec = 1'000'000'000;

// Shared by the built-ins that read a count out of a duration: decodes the single argument, lets
// the caller's lambda do the unit arithmetic, then narrows the result. Count must return an
// unsigned 128-bit value, so that the range check sees the true number and not one already
// wrapped.
template <class Count>
Result<sql::Value> to_count(std::string_view name, Args args, Count count) {
  auto [d] = TRY(decode_args<arg::Duration>(name, std::move(args)));
  const unsigned __int128 n = count(d);
  // The limit is that of the signed 64-bit Number, half the range of the unsigned seconds field,
  // so even duration_secs can be refused here.
  if (n > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return fail(invalid_arguments(name, "The result does not fit in a 64-bit integer"));
  }
  return sql::Value(sql::Number(static_cast<std::int64_t>(n)));
}

using Wide = unsigned __int128;

// The inverse of to_count, with two modes. For a unit shorter than a second, per_sec is how many
// make one second and secs_per is ignored; otherwise per_sec is 1 and secs_per is the unit's
// length in seconds.
Result<sql::Value> from_count(std::string_view name, Args args, std::uint64_t per_sec, std::uint64_t secs_per) {
  auto [c] = TRY(decode_args<arg::Unsigned>(name, std::move(args)));
  if (per_sec > 1) {
    // With 1,500 milliseconds, 1,500 / 1,000 gives 1 second and the remainder 500 times 1,000,000
    // gives 500,000,000 nanoseconds. The remainder is below per_sec, so the nanoseconds stay under
    // one second and fit 32 bits.
    return sql::Value(sql::Duration{c / per_sec, static_cast<std::uint32_t>((c % per_sec) * (kNanosPerSec / per_sec))});
  }
  // Widened before multiplying; a 64-bit product could wrap and slip past the check below.
  const Wide secs = static_cast<Wide>(c) * secs_per;
  if (secs > std::numeric_limits<std::uint64_t>::max()) {
    return fail(invalid_arguments(name, "The result does not fit in a duration"));
  }
  return sql::Value(sql::Duration{static_cast<std::uint64_t>(secs), 0});
}

}  // namespace
}  // namespace durfns

Result<sql::Value> duration_nanos(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args),
                          [](sql::Duration d) { return durfns::Wide(d.secs) * durfns::kNanosPerSec + d.nanos; });
}
// Nanoseconds short of a whole microsecond are dropped: 1 s and 1,999 ns gives 1,000,001.
Result<sql::Value> duration_micros(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args),
                          [](sql::Duration d) { return durfns::Wide(d.secs) * 1'000'000 + d.nanos / 1'000; });
}
Result<sql::Value> duration_millis(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args),
                          [](sql::Duration d) { return durfns::Wide(d.secs) * 1'000 + d.nanos / 1'000'000; });
}
Result<sql::Value> duration_secs(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args), [](sql::Duration d) { return durfns::Wide(d.secs); });
}
// Counts from minutes upward divide whole seconds and round down, so 119 s is 1 minute; the
// nanoseconds play no part.
Result<sql::Value> duration_mins(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args), [](sql::Duration d) { return durfns::Wide(d.secs / 60); });
}
Result<sql::Value> duration_hours(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args), [](sql::Duration d) { return durfns::Wide(d.secs / 3'600); });
}
Result<sql::Value> duration_days(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args), [](sql::Duration d) { return durfns::Wide(d.secs / 86'400); });
}
Result<sql::Value> duration_weeks(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args), [](sql::Duration d) { return durfns::Wide(d.secs / 604'800); });
}
Result<sql::Value> duration_years(std::string_view name, Args args) {
  return durfns::to_count(name, std::move(args), [](sql::Duration d) { return durfns::Wide(d.secs / 31'536'000); });
}

// One unit is one nanosecond here, so the remainder is multiplied by 1.
Result<sql::Value> duration_from_nanos(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1'000'000'000, 0);
}
Result<sql::Value> duration_from_micros(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1'000'000, 0);
}
Result<sql::Value> duration_from_millis(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1'000, 0);
}
Result<sql::Value> duration_from_secs(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1, 1);
}
Result<sql::Value> duration_from_mins(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1, 60);
}
Result<sql::Value> duration_from_hours(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1, 3'600);
}
Result<sql::Value> duration_from_days(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1, 86'400);
}
// The largest accepted count is 30,500,568,904,943 weeks; one more passes the unsigned 64-bit
// seconds.
Result<sql::Value> duration_from_weeks(std::string_view name, Args args) {
  return durfns::from_count(name, std::move(args), 1, 604'800);
}

}  // namespace tolvane::fnc
