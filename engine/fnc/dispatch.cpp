/*
 * Runs a call of a built-in by turning its name into a function pointer or a fixed branch. Names
 * that need no frame go through sync_dispatch: session fields first, then a binary search of the
 * sorted table kSync. The others go through async_dispatch, which has the frame and tries sleep,
 * the two path functions and then three small tables. is_async_name tells which of the two to
 * call, and neither dispatch hands a name over to the other. A name that neither knows ends in
 * no_such, so the error reads the same from both sides. The tables are constants and nothing
 * changes between calls.
 */
#include "engine/fnc/dispatch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/search_functions.h"
#include "engine/fnc/session_fields.h"
#include "engine/rt/sleep.h"
#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::fnc {
namespace {

// One row of a name table. The name views a string literal, so a pointer to a row and the view in
// it stay valid for the whole run.
struct Entry {
  std::string_view name;
  // Receives the name as it was called, so one function can serve several rows and still report
  // the right spelling: meta::table and meta::tb both run meta_table, and a bad argument to the
  // second is reported against meta::tb().
  Builtin run;
};

// Copies the name into the error, because the view belongs to the caller and the error travels up
// past it.
std::unexpected<EngineError> no_such(std::string_view name) {
  return fail(err::InvalidFunction{std::string(name), "no such builtin function"});
}

// Every synchronous built-in, sorted by name (checked at compile time below) for the binary
// search. The session:: rows are found here but computed with the context (sync_dispatch). The
// size is written out: deducing it from 261 elements passes clang's template nesting limit.
constexpr std::array<Entry, 261> kSync = {
    Entry{"array::add", array_add},
    Entry{"array::all", array_all},
    Entry{"array::any", array_any},
    Entry{"array::append", array_append},
    Entry{"array::at", array_at},
    Entry{"array::boolean_and", array_boolean_and},
    Entry{"array::boolean_not", array_boolean_not},
    Entry{"array::boolean_or", array_boolean_or},
    Entry{"array::boolean_xor", array_boolean_xor},
    Entry{"array::clump", array_clump},
    Entry{"array::combine", array_combine},
    Entry{"array::complement", array_complement},
    Entry{"array::concat", array_concat},
    Entry{"array::difference", array_difference},
    Entry{"array::distinct", array_distinct},
    Entry{"array::filter_index", array_filter_index},
    Entry{"array::find_index", array_find_index},
    Entry{"array::first", array_first},
    Entry{"array::flatten", array_flatten},
    Entry{"array::group", array_group},
    Entry{"array::insert", array_insert},
    Entry{"array::intersect", array_intersect},
    Entry{"array::join", array_join},
    Entry{"array::last", array_last},
    Entry{"array::len", array_len},
    Entry{"array::logical_and", array_logical_and},
    Entry{"array::logical_or", array_logical_or},
    Entry{"array::logical_xor", array_logical_xor},
    Entry{"array::matches", array_matches},
    Entry{"array::max", array_max},
    Entry{"array::min", array_min},
    Entry{"array::pop", array_pop},
    Entry{"array::prepend", array_prepend},
    Entry{"array::push", array_append},
    Entry{"array::remove", array_remove},
    Entry{"array::reverse", array_reverse},
    Entry{"array::slice", array_slice},
    Entry{"array::sort", array_sort},
    Entry{"array::sort::asc", array_sort_asc},
    Entry{"array::sort::desc", array_sort_desc},
    Entry{"array::transpose", array_transpose},
    Entry{"array::union", array_union},
    Entry{"bytes::len", bytes_len},
    Entry{"count", count},
    Entry{"crypto::md5", crypto_md5},
    Entry{"crypto::sha1", crypto_sha1},
    Entry{"crypto::sha256", crypto_sha256},
    Entry{"crypto::sha512", crypto_sha512},
    Entry{"duration::days", duration_days},
    Entry{"duration::from::days", duration_from_days},
    Entry{"duration::from::hours", duration_from_hours},
    Entry{"duration::from::micros", duration_from_micros},
    Entry{"duration::from::millis", duration_from_millis},
    Entry{"duration::from::mins", duration_from_mins},
    Entry{"duration::from::nanos", duration_from_nanos},
    Entry{"duration::from::secs", duration_from_secs},
    Entry{"duration::from::weeks", duration_from_weeks},
    Entry{"duration::hours", duration_hours},
    Entry{"duration::micros", duration_micros},
    Entry{"duration::millis", duration_millis},
    Entry{"duration::mins", duration_mins},
    Entry{"duration::nanos", duration_nanos},
    Entry{"duration::secs", duration_secs},
    Entry{"duration::weeks", duration_weeks},
    Entry{"duration::years", duration_years},
    Entry{"encoding::base64::decode", encoding_base64_decode},
    Entry{"encoding::base64::encode", encoding_base64_encode},
    Entry{"geo::area", geo_area},
    Entry{"geo::bearing", geo_bearing},
    Entry{"geo::centroid", geo_centroid},
    Entry{"geo::distance", geo_distance},
    Entry{"geo::hash::decode", geo_hash_decode},
    Entry{"geo::hash::encode", geo_hash_encode},
    Entry{"math::abs", math_abs},
    Entry{"math::bottom", math_bottom},
    Entry{"math::ceil", math_ceil},
    Entry{"math::fixed", math_fixed},
    Entry{"math::floor", math_floor},
    Entry{"math::interquartile", math_interquartile},
    Entry{"math::max", math_max},
    Entry{"math::mean", math_mean},
    Entry{"math::median", math_median},
    Entry{"math::midhinge", math_midhinge},
    Entry{"math::min", math_min},
    Entry{"math::mode", math_mode},
    Entry{"math::nearestrank", math_nearestrank},
    Entry{"math::percentile", math_percentile},
    Entry{"math::pow", math_pow},
    Entry{"math::product", math_product},
    Entry{"math::round", math_round},
    Entry{"math::spread", math_spread},
    Entry{"math::sqrt", math_sqrt},
    Entry{"math::stddev", math_stddev},
    Entry{"math::sum", math_sum},
    Entry{"math::top", math_top},
    Entry{"math::trimean", math_trimean},
    Entry{"math::variance", math_variance},
    Entry{"meta::id", meta_id},
    Entry{"meta::table", meta_table},
    Entry{"meta::tb", meta_table},
    Entry{"not", not_},
    Entry{"object::entries", object_entries},
    Entry{"object::from_entries", object_from_entries},
    Entry{"object::keys", object_keys},
    Entry{"object::len", object_len},
    Entry{"object::values", object_values},
    Entry{"parse::email::host", parse_email_host},
    Entry{"parse::email::user", parse_email_user},
    Entry{"parse::url::domain", parse_url_domain},
    Entry{"parse::url::fragment", parse_url_fragment},
    Entry{"parse::url::host", parse_url_host},
    Entry{"parse::url::path", parse_url_path},
    Entry{"parse::url::port", parse_url_port},
    Entry{"parse::url::query", parse_url_query},
    Entry{"parse::url::scheme", parse_url_scheme},
    Entry{"rand", rand_},
    Entry{"rand::bool", rand_bool},
    Entry{"rand::enum", rand_enum},
    Entry{"rand::float", rand_float},
    Entry{"rand::guid", rand_guid},
    Entry{"rand::int", rand_int},
    Entry{"rand::string", rand_string},
    Entry{"rand::time", rand_time},
    Entry{"rand::ulid", rand_ulid},
    Entry{"rand::uuid", rand_uuid_v7},
    Entry{"rand::uuid::v4", rand_uuid_v4},
    Entry{"rand::uuid::v7", rand_uuid_v7},
    Entry{"session::db", session_without_context},
    Entry{"session::id", session_without_context},
    Entry{"session::ip", session_without_context},
    Entry{"session::ns", session_without_context},
    Entry{"session::origin", session_without_context},
    Entry{"session::sc", session_without_context},
    Entry{"session::sd", session_without_context},
    Entry{"session::token", session_without_context},
    Entry{"string::concat", string_concat},
    Entry{"string::contains", string_contains},
    Entry{"string::distance::hamming", string_not_yet_measured},
    Entry{"string::distance::levenshtein", string_not_yet_measured},
    Entry{"string::endsWith", string_ends_with},
    Entry{"string::is::alpha", string_is_alpha},
    Entry{"string::is::alphanum", string_is_alphanum},
    Entry{"string::is::ascii", string_is_ascii},
    Entry{"string::is::datetime", string_is_datetime},
    Entry{"string::is::domain", string_is_domain},
    Entry{"string::is::email", string_is_email},
    Entry{"string::is::hexadecimal", string_is_hexadecimal},
    Entry{"string::is::latitude", string_is_latitude},
    Entry{"string::is::longitude", string_is_longitude},
    Entry{"string::is::numeric", string_is_numeric},
    Entry{"string::is::semver", string_is_semver},
    Entry{"string::is::url", string_is_url},
    Entry{"string::is::uuid", string_is_uuid},
    Entry{"string::join", string_join},
    Entry{"string::len", string_len},
    Entry{"string::lowercase", string_lowercase},
    Entry{"string::matches", string_matches},
    Entry{"string::repeat", string_repeat},
    Entry{"string::replace", string_replace},
    Entry{"string::reverse", string_reverse},
    Entry{"string::semver::compare", string_semver_compare},
    Entry{"string::semver::inc::major", string_semver_inc_major},
    Entry{"string::semver::inc::minor", string_semver_inc_minor},
    Entry{"string::semver::inc::patch", string_semver_inc_patch},
    Entry{"string::semver::major", string_semver_major},
    Entry{"string::semver::minor", string_semver_minor},
    Entry{"string::semver::patch", string_semver_patch},
    Entry{"string::semver::set::major", string_semver_set_major},
    Entry{"string::semver::set::minor", string_semver_set_minor},
    Entry{"string::semver::set::patch", string_semver_set_patch},
    Entry{"string::similarity::fuzzy", string_similarity_fuzzy},
    Entry{"string::similarity::jaro", string_not_yet_measured},
    Entry{"string::similarity::smithwaterman", string_similarity_fuzzy},
    Entry{"string::slice", string_slice},
    Entry{"string::slug", string_slug},
    Entry{"string::split", string_split},
    Entry{"string::startsWith", string_starts_with},
    Entry{"string::trim", string_trim},
    Entry{"string::uppercase", string_uppercase},
    Entry{"string::words", string_words},
    Entry{"time::ceil", time_ceil},
    Entry{"time::day", time_day},
    Entry{"time::floor", time_floor},
    Entry{"time::format", time_format},
    Entry{"time::from::micros", time_from_micros},
    Entry{"time::from::millis", time_from_millis},
    Entry{"time::from::nanos", time_from_nanos},
    Entry{"time::from::secs", time_from_secs},
    Entry{"time::from::unix", time_from_secs},
    Entry{"time::group", time_group},
    Entry{"time::hour", time_hour},
    Entry{"time::max", time_max},
    Entry{"time::micros", time_micros},
    Entry{"time::millis", time_millis},
    Entry{"time::min", time_min},
    Entry{"time::minute", time_minute},
    Entry{"time::month", time_month},
    Entry{"time::nano", time_nano},
    Entry{"time::now", time_now},
    Entry{"time::round", time_round},
    Entry{"time::second", time_second},
    Entry{"time::timezone", time_timezone},
    Entry{"time::unix", time_unix},
    Entry{"time::wday", time_wday},
    Entry{"time::week", time_week},
    Entry{"time::yday", time_yday},
    Entry{"time::year", time_year},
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
    Entry{"vector::add", vector_add},
    Entry{"vector::angle", vector_angle},
    Entry{"vector::cross", vector_cross},
    Entry{"vector::distance::chebyshev", vector_distance_chebyshev},
    Entry{"vector::distance::euclidean", vector_distance_euclidean},
    Entry{"vector::distance::hamming", vector_distance_hamming},
    Entry{"vector::distance::mahalanobis", vector_distance_mahalanobis},
    Entry{"vector::distance::manhattan", vector_distance_manhattan},
    Entry{"vector::distance::minkowski", vector_distance_minkowski},
    Entry{"vector::divide", vector_divide},
    Entry{"vector::dot", vector_dot},
    Entry{"vector::magnitude", vector_magnitude},
    Entry{"vector::multiply", vector_multiply},
    Entry{"vector::normalize", vector_normalize},
    Entry{"vector::project", vector_project},
    Entry{"vector::similarity::cosine", vector_similarity_cosine},
    Entry{"vector::similarity::jaccard", vector_similarity_jaccard},
    Entry{"vector::similarity::pearson", vector_similarity_pearson},
    Entry{"vector::similarity::spearman", vector_similarity_spearman},
    Entry{"vector::subtract", vector_subtract},
};
// Adding or dropping a built-in means changing the number here and in the declaration of kSync
// together.
static_assert(kSync.size() == 261);
// The order is by bytes, with a shorter name before its extensions: array::sort stands before
// array::sort::asc. Too many rows do not compile, and too few leave rows with an empty name at the
// end, which fail this check because an empty name sorts first. Two equal names in a row would
// pass, and the search would then reach just the first of them.
static_assert(std::ranges::is_sorted(kSync, {}, &Entry::name));

// Gives the row of the name, or nullptr. lower_bound stops at the first row that is not less than
// the name, which need not be a match: math::su stops at math::sum, so the names are compared once
// more. A name greater than the last row gives end(), which is tested before the row is read.
const Entry* sync_entry(std::string_view name) {
  const auto* it = std::ranges::lower_bound(kSync, name, {}, &Entry::name);
  return it != kSync.end() && it->name == name ? it : nullptr;
}



// substr cuts the count down to what the name holds, so a name shorter than the head compares
// unequal instead of reading past its end: searc against search is false. Starting at position 0
// cannot throw, even for an empty name.
bool starts_with(std::string_view name, std::string_view head) { return name.substr(0, head.size()) == head; }

// The path a text names: the path itself, or its value in the current document when the options
// compute projections.
Result<sql::Value> field_at(const dbs::Frame& frame, std::string_view text) {
  // Parsed before the options are looked at, so a malformed path such as 'a..' is an error whether
  // or not projections are computed.
  sql::Idiom path = TRY(syn::parse_idiom(text));
  // Without projections the document is not read at all, so this branch also works in a frame that
  // has none.
  if (!frame.opt().projections()) return sql::Value(std::move(path));
  // A well-formed path that the document lacks is not an error but gives NONE.
  return eval::compute(path, frame);
}

// sleep(duration): waits the duration, or until the context's deadline when that comes first, and
// gives NONE. Only the deadline shortens the wait. It needs the rights of the SLEEP statement.
Result<sql::Value> sleep_for(const dbs::Frame& frame, sql::Duration d) {
  using std::chrono::nanoseconds;
  // Checked before any waiting, so a refused caller gets the answer at once. The argument has been
  // decoded by then, which means that a wrong argument is reported ahead of missing rights.
  TRY(frame.opt().is_allowed(iam::Action::Edit, iam::ResourceKind::Table, sql::Base(sql::Base::Root{})));
  const dbs::Context& ctx = frame.ctx();
  // The largest whole number of seconds that fits in 64-bit nanoseconds, less one:
  // 9223372036854775807 / 1000000000 is 9223372036, so the limit is 9223372035. The second taken
  // off leaves room for the nanoseconds added below.
  constexpr auto kMaxSecs = static_cast<std::uint64_t>(nanoseconds::max().count() / 1'000'000'000 - 1);
  // A duration at or over the limit becomes the longest wait that can be expressed instead of
  // overflowing in the conversion. Below it, the largest sum is 9223372034 seconds and 999999999
  // nanoseconds, which still fits, and the cast to a signed count cannot turn negative. The
  // remainder keeps the second part under one second whatever the field holds.
  nanoseconds wait = d.secs >= kMaxSecs ? nanoseconds::max()
                                        : std::chrono::seconds(static_cast<std::int64_t>(d.secs)) +
                                              nanoseconds(d.nanos % 1'000'000'000u);
  // Without a deadline the duration stands as asked. With one, the shorter of the two wins: an
  // hour asked with 20 ms left waits about 20 ms.
  if (const auto left = ctx.timeout()) wait = std::min(wait, std::chrono::duration_cast<nanoseconds>(*left));
  // Zero or less, from a zero duration or from no time left, skips the sleep, and the call still
  // succeeds with NONE.
  if (wait > nanoseconds::zero()) rt::sleep_for(wait);
  return sql::Value();
}

}  // namespace

// All but sleep are tested by their first bytes, so the answer can be true for a name that no
// built-in bears, such as http::options, which async_dispatch then refuses. sleep is compared
// whole, so sleepy is not a waiting name. The head type::field covers type::fields too. A new
// waiting built-in must match here as well as in async_dispatch, and a synchronous one must not
// begin with any of these heads, or a caller that routes by this answer would miss its row in
// kSync.
bool is_async_name(std::string_view name) {
  return name == "sleep" || starts_with(name, "search") || starts_with(name, "http") ||
         starts_with(name, "type::field") || starts_with(name, "crypto::argon2") ||
         starts_with(name, "crypto::bcrypt") || starts_with(name, "crypto::pbkdf2") ||
         starts_with(name, "crypto::scrypt");
}

Result<sql::Value> sync_dispatch(const dbs::Context& ctx, std::string_view name, std::vector<sql::Value> args) {
  // Must come before the table search. kSync holds the session:: names too, but its rows are
  // called without a context, so they could not read the session.
  if (is_session_field(name)) return session_field(ctx, name, std::move(args));
  // The arguments are moved, so they are spent once the built-in has been entered. The lookup
  // comes first, so an unknown name is reported without looking at them.
  if (const Entry* e = sync_entry(name)) {
    // What a built-in makes is charged to the statement's memory account as it is made.
    return e->run(name, std::move(args));
  }
  // A waiting name passed here by mistake ends here as well, since kSync has no row for any of
  // them.
  return no_such(name);
}

// The names it knows add up to 21: sleep, the two path functions, eight for passwords, four for
// search and six for http. No name stands in two of the groups, so the order of the lookups does
// not change which one answers. The tables are small enough to be searched from front to back and
// need no sorting.
Result<sql::Value> async_dispatch(const dbs::Frame& frame, std::string_view name, std::vector<sql::Value> args) {
  using Shape = Result<void> (*)(std::string_view, Args&);
  // A row for a call that is checked and then refused: it has a decoder for the argument shape but
  // no function to run.
  struct Waiting {
    std::string_view name;
    Shape decode;
  };
  // The arguments of each are decoded first, so a wrong call is reported as such.
  static constexpr auto kUpToTwo = [](std::string_view n, Args& a) -> Result<void> {
    // The decoded values are dropped, because just success or failure matters. One argument must
    // be present and the second may be missing, so an empty call is told "Expected 1 or 2
    // arguments".
    TRY(decode_args<arg::Any, arg::Opt<arg::Any>>(n, std::move(a)));
    return {};
  };
  // The same check with one more optional argument, for patch, post and put.
  static constexpr auto kUpToThree = [](std::string_view n, Args& a) -> Result<void> {
    TRY(decode_args<arg::Any, arg::Opt<arg::Any>, arg::Opt<arg::Any>>(n, std::move(a)));
    return {};
  };
  // The password built-ins decode their own arguments and hash on the CPU executor.
  static constexpr std::array kPassword = {
      Entry{"crypto::argon2::compare", crypto_argon2_compare}, Entry{"crypto::argon2::generate", crypto_argon2_generate},
      Entry{"crypto::bcrypt::compare", crypto_bcrypt_compare}, Entry{"crypto::bcrypt::generate", crypto_bcrypt_generate},
      Entry{"crypto::pbkdf2::compare", crypto_pbkdf2_compare}, Entry{"crypto::pbkdf2::generate", crypto_pbkdf2_generate},
      Entry{"crypto::scrypt::compare", crypto_scrypt_compare}, Entry{"crypto::scrypt::generate", crypto_scrypt_generate},
  };
  // Without captures the lambdas convert to plain function pointers, which is what lets the table
  // be a constant.
  static constexpr std::array<Waiting, 6> kWaiting = {{
      {"http::delete", kUpToTwo},             {"http::get", kUpToTwo},
      {"http::head", kUpToTwo},               {"http::patch", kUpToThree},
      {"http::post", kUpToThree},             {"http::put", kUpToThree},
  }};
  // The search built-ins read the statement's full-text indexes through the frame.
  struct Search {
    std::string_view name;
    // Takes the frame, unlike Entry::run, which is why these rows need a type of their own.
    Result<sql::Value> (*run)(const dbs::Frame&, std::string_view, std::vector<sql::Value>);
  };
  static constexpr std::array<Search, 4> kSearch = {{
      {"search::analyze", search_analyze},
      {"search::highlight", search_highlight},
      {"search::offsets", search_offsets},
      {"search::score", search_score},
  }};
  // Compared whole, like the two path names below; the tables after them also match whole names,
  // so the looser test in is_async_name never decides what runs.
  if (name == "sleep") {
    // Decoding ends the call on a wrong count or type before sleep_for checks rights or waits.
    auto [duration] = TRY(decode_args<arg::Duration>(name, std::move(args)));
    return sleep_for(frame, duration);
  }
  if (name == "type::field") {
    auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
    return field_at(frame, text);
  }
  // Gives one result for each text, in the same order, so a caller can pair them by position. An
  // empty list gives an empty array.
  if (name == "type::fields") {
    auto [texts] = TRY(decode_args<arg::Texts>(name, std::move(args)));
    sql::Array out;
    out.values.reserve(texts.size());
    // The first text that fails to parse or compute ends the whole call with its error, and the
    // results gathered so far are dropped.
    for (const std::string& text : texts) out.values.push_back(TRY(field_at(frame, text)));
    return sql::Value(std::move(out));
  }
  // The name is passed on because the built-in decodes its own arguments and needs it for the
  // error text.
  if (const auto* p = std::ranges::find(kPassword, name, &Entry::name); p != kPassword.end()) {
    return p->run(name, std::move(args));
  }
  if (const auto* f = std::ranges::find(kSearch, name, &Search::name); f != kSearch.end()) {
    return f->run(frame, name, std::move(args));
  }
  // The last group, so a miss here means that no group has the name: type::fieldz and
  // crypto::argon2::check pass the test of first bytes and end here.
  const auto* it = std::ranges::find(kWaiting, name, &Waiting::name);
  if (it == kWaiting.end()) return no_such(name);
  // The decoder takes args by reference and moves out of it, so args must not be used after this
  // line.
  TRY(it->decode(name, args));
  // Remote requests are not part of this system: refused whatever the arguments.
  return fail(err::HttpDisabled{});
}

}  // namespace tolvane::fnc
