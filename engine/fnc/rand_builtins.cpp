// The rand:: built-ins. rand, bool, enum, float, int, string, time and the random part of ulid
// draw from the per-thread generator (thread_random.h); guid from the operating system's random
// source; the uuids are those of engine/sql/value/uuid_gen.h.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/thread_random.h"
#include "engine/sql/value/ulid.h"
#include "engine/util/random.h"

namespace tolvane::fnc {
namespace randfns {
namespace {

constexpr std::int64_t kStringMax = 65536;
constexpr std::int64_t kGuidMax = 64;
// The last whole second the stored datetime keeps, 262142-12-31T23:59:59Z: a later one would be
// written but never read back.
constexpr std::int64_t kTimeMax = 8210266876799;
constexpr std::string_view kStringAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kGuidAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

// None, or two arguments of kind K: those present converted first (at most two), then the count.
template <class K>
Result<std::optional<std::pair<typename K::type, typename K::type>>> optional_pair(std::string_view name, Args args) {
  std::optional<typename K::type> first;
  std::optional<typename K::type> second;
  for (std::size_t i = 0; i < args.size() && i < 2; ++i) {
    Result<typename K::type> got = K::take(std::move(args[i]));
    if (!got) return fail(wrong_type(name, i + 1, got.error()));
    (i == 0 ? first : second) = std::move(*got);
  }
  if (args.size() == 1 || args.size() > 2) return fail(invalid_arguments(name, "Expected 0 or 2 arguments."));
  if (args.empty()) return std::nullopt;
  return std::pair{std::move(*first), std::move(*second)};
}

double unit_open() { return static_cast<double>(thread_random_u64() >> 11) * 0x1.0p-53; }

struct LengthMessages {
  std::string one, two_first, two_second;
};

LengthMessages length_messages(std::int64_t max, bool guid) {
  LengthMessages m;
  m.one = fmt::format(
      "To generate a string of X characters in length, the argument must be a positive number and no higher than {}.",
      max);
  m.two_first = fmt::format(
      "To generate a string of between X and Y characters in length, the 2 arguments must be positive numbers and "
      "no higher than {}.",
      max);
  m.two_second = guid ? fmt::format(
                            "To generate a guid of between X and Y characters in length, the 2 arguments must be "
                            "positive numbers and no higher than {}.",
                            max)
                      : m.two_first;
  return m;
}

// The length a call asks for: the default, one length, or one drawn from a range (bounds swapped
// when given the other way round).
Result<std::uint64_t> length_of(std::string_view name, Args args, std::int64_t fallback, std::int64_t max, bool guid) {
  auto [n, m] = TRY(decode_args<arg::Opt<arg::Integer>, arg::Opt<arg::Integer>>(name, std::move(args)));
  if (!n) return static_cast<std::uint64_t>(fallback);
  const LengthMessages text = length_messages(max, guid);
  if (!m) {
    if (*n < 1 || *n > max) return fail(invalid_arguments(name, text.one));
    return static_cast<std::uint64_t>(*n);
  }
  if (*n < 1 || *n > max) return fail(invalid_arguments(name, text.two_first));
  if (*n <= *m && *m <= max) return thread_random_between(static_cast<std::uint64_t>(*n), static_cast<std::uint64_t>(*m));
  if (1 <= *m && *m <= *n) return thread_random_between(static_cast<std::uint64_t>(*m), static_cast<std::uint64_t>(*n));
  return fail(invalid_arguments(name, text.two_second));
}

}  // namespace
}  // namespace randfns

// rand(): a float in [0, 1) with 53 random bits.
Result<sql::Value> rand_(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  return sql::Value(sql::Number(randfns::unit_open()));
}

Result<sql::Value> rand_bool(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  return sql::Value((thread_random_u32() >> 31) != 0);
}

// rand::enum(values...): one of the arguments, or of the elements of a single array argument.
Result<sql::Value> rand_enum(std::string_view, Args args) {
  if (args.empty()) return sql::Value();
  if (args.size() == 1) {
    auto* array = std::get_if<sql::Array>(&args.front().variant());
    if (array == nullptr) return std::move(args.front());
    if (array->values.empty()) return sql::Value();
    const auto at = thread_random_between(std::uint64_t{0}, array->values.size() - 1);
    return std::move(array->values[at]);
  }
  const auto at = thread_random_between(std::uint64_t{0}, args.size() - 1);
  return std::move(args[at]);
}

// rand::float(from?, to?): uniform in the closed range, the bounds in either order.
Result<sql::Value> rand_float(std::string_view name, Args args) {
  auto range = TRY(randfns::optional_pair<arg::Float>(name, std::move(args)));
  if (!range) return sql::Value(sql::Number(randfns::unit_open()));
  auto [lo, hi] = *range;
  if (lo > hi) std::swap(lo, hi);
  if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) {
    return fail(invalid_arguments(name, "The arguments must be finite numbers no further apart than the largest float."));
  }
  const double u = static_cast<double>(thread_random_u64() >> 11) / static_cast<double>((std::uint64_t{1} << 53) - 1);
  const double v = lo + (hi - lo) * u;
  return sql::Value(sql::Number(v > hi ? hi : v));
}

// rand::int(from?, to?): any 64-bit integer, or uniform in the closed range.
Result<sql::Value> rand_int(std::string_view name, Args args) {
  auto range = TRY(randfns::optional_pair<arg::Integer>(name, std::move(args)));
  if (!range) return sql::Value(sql::Number(static_cast<std::int64_t>(thread_random_u64())));
  auto [lo, hi] = *range;
  if (hi < lo) std::swap(lo, hi);
  return sql::Value(sql::Number(thread_random_between(lo, hi)));
}

// rand::string(length? | min, max): letters and digits, 32 by default.
Result<sql::Value> rand_string(std::string_view name, Args args) {
  const std::uint64_t length = TRY(randfns::length_of(name, std::move(args), 32, randfns::kStringMax, false));
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    const std::uint32_t index = thread_random_u32() >> 26;
    if (index < randfns::kStringAlphabet.size()) out.push_back(randfns::kStringAlphabet[index]);
  }
  return sql::Value(sql::Strand{std::move(out)});
}

// rand::guid(length? | min, max): 0-9a-z from the system source, 20 by default.
Result<sql::Value> rand_guid(std::string_view name, Args args) {
  const std::uint64_t length = TRY(randfns::length_of(name, std::move(args), 20, randfns::kGuidMax, true));
  std::string out;
  out.reserve(length);
  std::array<std::uint8_t, 64> bytes{};
  while (out.size() < length) {
    util::random_fill(bytes);
    for (std::uint8_t b : bytes) {
      const unsigned index = b & 0x3F;
      if (index < randfns::kGuidAlphabet.size() && out.size() < length) out.push_back(randfns::kGuidAlphabet[index]);
    }
  }
  return sql::Value(sql::Strand{std::move(out)});
}

// rand::time(from?, to?): whole seconds since 1970 in the range, the bounds in either order.
Result<sql::Value> rand_time(std::string_view name, Args args) {
  auto range = TRY(randfns::optional_pair<arg::Integer>(name, std::move(args)));
  std::int64_t lo = 0;
  std::int64_t hi = randfns::kTimeMax;
  if (range) {
    const auto [a, b] = *range;
    const auto refused = [&] {
      return fail(invalid_arguments(
          name, fmt::format("To generate a time between X and Y seconds, the 2 arguments must be positive numbers and "
                            "no higher than {}.",
                            randfns::kTimeMax)));
    };
    if (a < 1 || a > randfns::kTimeMax) return refused();
    if (a <= b && b <= randfns::kTimeMax) {
      lo = a;
      hi = b;
    } else if (1 <= b && b <= a) {
      lo = b;
      hi = a;
    } else {
      return refused();
    }
  }
  return sql::Value(sql::Datetime{thread_random_between(lo, hi), 0});
}

// rand::ulid(): the current time in milliseconds and 80 random bits.
Result<sql::Value> rand_ulid(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  std::array<std::uint8_t, 10> random{};
  const std::uint64_t a = thread_random_u64();
  const std::uint32_t b = thread_random_u32();
  for (std::size_t i = 0; i < 8; ++i) random[i] = static_cast<std::uint8_t>(a >> (8 * i));
  random[8] = static_cast<std::uint8_t>(b);
  random[9] = static_cast<std::uint8_t>(b >> 8);
  return sql::Value(sql::Strand{sql::ulid_text(ms < 0 ? 0 : static_cast<std::uint64_t>(ms), random)});
}

}  // namespace tolvane::fnc
