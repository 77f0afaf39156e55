#include "engine/fnc/dispatch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/dbs/context.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/rt/sleep.h"
#include "engine/syn/expr/builtin_name.h"

namespace tolvane::fnc {
namespace {

struct Entry {
  std::string_view name;
  Builtin run;
};

// Sorted by name (checked at compile time below) for the binary search.
constexpr std::array kImplemented = {
    Entry{"array::append", array_append},
    Entry{"array::distinct", array_distinct},
    Entry{"array::first", array_first},
    Entry{"array::flatten", array_flatten},
    Entry{"array::group", array_group},
    Entry{"array::last", array_last},
    Entry{"bytes::len", bytes_len},
    Entry{"count", count},
    Entry{"math::bottom", math_bottom},
    Entry{"math::interquartile", math_interquartile},
    Entry{"math::max", math_max},
    Entry{"math::mean", math_mean},
    Entry{"math::median", math_median},
    Entry{"math::midhinge", math_midhinge},
    Entry{"math::min", math_min},
    Entry{"math::mode", math_mode},
    Entry{"math::nearestrank", math_nearestrank},
    Entry{"math::percentile", math_percentile},
    Entry{"math::spread", math_spread},
    Entry{"math::stddev", math_stddev},
    Entry{"math::sum", math_sum},
    Entry{"math::top", math_top},
    Entry{"math::trimean", math_trimean},
    Entry{"math::variance", math_variance},
    Entry{"meta::table", meta_table},
    Entry{"meta::tb", meta_table},
    Entry{"object::len", object_len},
    Entry{"rand::uuid", rand_uuid_v7},
    Entry{"rand::uuid::v4", rand_uuid_v4},
    Entry{"rand::uuid::v7", rand_uuid_v7},
    Entry{"time::max", time_max},
    Entry{"time::min", time_min},
    Entry{"time::now", time_now},
    Entry{"type::bool", type_bool},
    Entry{"type::datetime", type_datetime},
    Entry{"type::decimal", type_decimal},
    Entry{"type::duration", type_duration},
    Entry{"type::float", type_float},
    Entry{"type::int", type_int},
    Entry{"type::is::array", type_is_array},
    Entry{"type::is::bool", type_is_bool},
    Entry{"type::is::bytes", type_is_bytes},
    Entry{"type::is::collection", type_is_collection},
    Entry{"type::is::datetime", type_is_datetime},
    Entry{"type::is::decimal", type_is_decimal},
    Entry{"type::is::duration", type_is_duration},
    Entry{"type::is::float", type_is_float},
    Entry{"type::is::geometry", type_is_geometry},
    Entry{"type::is::int", type_is_int},
    Entry{"type::is::line", type_is_line},
    Entry{"type::is::multiline", type_is_multiline},
    Entry{"type::is::multipoint", type_is_multipoint},
    Entry{"type::is::multipolygon", type_is_multipolygon},
    Entry{"type::is::none", type_is_none},
    Entry{"type::is::null", type_is_null},
    Entry{"type::is::number", type_is_number},
    Entry{"type::is::object", type_is_object},
    Entry{"type::is::point", type_is_point},
    Entry{"type::is::polygon", type_is_polygon},
    Entry{"type::is::record", type_is_record},
    Entry{"type::is::string", type_is_string},
    Entry{"type::is::uuid", type_is_uuid},
    Entry{"type::number", type_number},
    Entry{"type::point", type_point},
    Entry{"type::string", type_string},
    Entry{"type::table", type_table},
    Entry{"type::thing", type_thing},
};
static_assert(std::ranges::is_sorted(kImplemented, {}, &Entry::name));

const Entry* implemented(std::string_view name) {
  const auto* it = std::ranges::lower_bound(kImplemented, name, {}, &Entry::name);
  return it != kImplemented.end() && it->name == name ? it : nullptr;
}

// Every built-in name, sorted, made once from the parser's name table (thread-safe first use).
const std::vector<std::string_view>& known_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all = syn::builtin_function_names();
    std::ranges::sort(all);
    return all;
  }();
  return names;
}

bool is_builtin(std::string_view name) { return std::ranges::binary_search(known_names(), name); }

std::unexpected<EngineError> not_yet(std::string_view name) {
  return fail(err::Unimplemented{fmt::format("the built-in function {}() is not available yet", name)});
}

std::unexpected<EngineError> no_such(std::string_view name) {
  return fail(err::InvalidFunction{std::string(name), "no such builtin function"});
}

bool starts_with(std::string_view name, std::string_view head) { return name.substr(0, head.size()) == head; }

// sleep(duration): waits the duration, or until the context's deadline when that comes first, and
// gives NONE. Only the deadline shortens the wait.
Result<sql::Value> sleep_for(const dbs::Context& ctx, sql::Duration d) {
  using std::chrono::nanoseconds;
  constexpr auto kMaxSecs = static_cast<std::uint64_t>(nanoseconds::max().count() / 1'000'000'000 - 1);
  nanoseconds wait = d.secs >= kMaxSecs ? nanoseconds::max()
                                        : std::chrono::seconds(static_cast<std::int64_t>(d.secs)) +
                                              nanoseconds(d.nanos % 1'000'000'000u);
  if (const auto left = ctx.timeout()) wait = std::min(wait, std::chrono::duration_cast<nanoseconds>(*left));
  if (wait > nanoseconds::zero()) rt::sleep_for(wait);
  return sql::Value();
}

}  // namespace

bool is_async_name(std::string_view name) {
  return name == "sleep" || starts_with(name, "search") || starts_with(name, "http") ||
         starts_with(name, "type::field") || starts_with(name, "crypto::argon2") ||
         starts_with(name, "crypto::bcrypt") || starts_with(name, "crypto::pbkdf2") ||
         starts_with(name, "crypto::scrypt");
}

Result<sql::Value> sync_dispatch(const dbs::Context&, std::string_view name, std::vector<sql::Value> args) {
  if (const Entry* e = implemented(name)) return e->run(name, std::move(args));
  if (is_builtin(name) && !is_async_name(name)) return not_yet(name);
  return no_such(name);
}

Result<sql::Value> async_dispatch(const dbs::Context& ctx, std::string_view name, std::vector<sql::Value> args) {
  using Shape = Result<void> (*)(std::string_view, Args&);
  struct Waiting {
    std::string_view name;
    Shape decode;
  };
  // The arguments of each are decoded first, so a wrong call is reported as such.
  static constexpr auto kText = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Text>(n, std::move(a)));
    return {};
  };
  static constexpr auto kTwoTexts = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Text, arg::Text>(n, std::move(a)));
    return {};
  };
  static constexpr auto kOne = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Any>(n, std::move(a)));
    return {};
  };
  static constexpr auto kTwo = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Any, arg::Any>(n, std::move(a)));
    return {};
  };
  static constexpr auto kThree = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Any, arg::Any, arg::Any>(n, std::move(a)));
    return {};
  };
  static constexpr auto kUpToTwo = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Any, arg::Opt<arg::Any>>(n, std::move(a)));
    return {};
  };
  static constexpr auto kUpToThree = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Any, arg::Opt<arg::Any>, arg::Opt<arg::Any>>(n, std::move(a)));
    return {};
  };
  static constexpr auto kTexts = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Texts>(n, std::move(a)));
    return {};
  };
  static constexpr std::array<Waiting, 20> kWaiting = {{
      {"crypto::argon2::compare", kTwoTexts}, {"crypto::argon2::generate", kText},
      {"crypto::bcrypt::compare", kTwoTexts}, {"crypto::bcrypt::generate", kText},
      {"crypto::pbkdf2::compare", kTwoTexts}, {"crypto::pbkdf2::generate", kText},
      {"crypto::scrypt::compare", kTwoTexts}, {"crypto::scrypt::generate", kText},
      {"http::delete", kUpToTwo},             {"http::get", kUpToTwo},
      {"http::head", kUpToTwo},               {"http::patch", kUpToThree},
      {"http::post", kUpToThree},             {"http::put", kUpToThree},
      {"search::analyze", kTwo},              {"search::highlight", kThree},
      {"search::offsets", kOne},              {"search::score", kOne},
      {"type::field", kText},                 {"type::fields", kTexts},
  }};
  if (name == "sleep") {
    auto [duration] = TRY(decode_args<arg::Duration>(name, std::move(args)));
    return sleep_for(ctx, duration);
  }
  const auto* it = std::ranges::find(kWaiting, name, &Waiting::name);
  if (it == kWaiting.end()) return no_such(name);
  TRY(it->decode(name, args));
  // Remote requests are not part of this system: refused whatever the arguments.
  if (starts_with(name, "http::")) return fail(err::HttpDisabled{});
  return not_yet(name);
}

}  // namespace tolvane::fnc
