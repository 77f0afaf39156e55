// The built-in functions that are implemented, each a plain function of the function's name (for
// its argument errors) and the evaluated arguments, which it owns. The dispatch (dispatch.cpp)
// finds them by exact name. Each file of this folder holds one family; the rule of each function
// is written beside its body. Pure functions; any thread.
#pragma once

#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

using Args = std::vector<sql::Value>;
using Builtin = Result<sql::Value> (*)(std::string_view name, Args args);

// count.cpp
Result<sql::Value> count(std::string_view name, Args args);

// array_aggregates.cpp
Result<sql::Value> array_distinct(std::string_view name, Args args);
// The declarations in this header share the one signature of Builtin, so that plain pointers to
// them can sit in one table. Args is taken by value: a body may move elements out of it, and a
// caller that does not move its vector in pays for a copy. The name is only a view, so its text
// must live until the call returns. As it is passed in rather than fixed in the body, one body can
// serve several names and still report the one that was called.
Result<sql::Value> array_first(std::string_view name, Args args);
Result<sql::Value> array_flatten(std::string_view name, Args args);
Result<sql::Value> array_group(std::string_view name, Args args);
Result<sql::Value> array_last(std::string_view name, Args args);

// geo.cpp
Result<sql::Value> geo_area(std::string_view name, Args args);
Result<sql::Value> geo_bearing(std::string_view name, Args args);
Result<sql::Value> geo_centroid(std::string_view name, Args args);
Result<sql::Value> geo_distance(std::string_view name, Args args);
Result<sql::Value> geo_hash_decode(std::string_view name, Args args);
Result<sql::Value> geo_hash_encode(std::string_view name, Args args);

// math_aggregates.cpp
Result<sql::Value> math_bottom(std::string_view name, Args args);
Result<sql::Value> math_interquartile(std::string_view name, Args args);
// The family prefix is part of what keeps these functions apart. They share one namespace and one
// signature, so an unprefixed max for numbers, arrays and times would be three definitions of the
// same function.
Result<sql::Value> math_max(std::string_view name, Args args);
Result<sql::Value> math_mean(std::string_view name, Args args);
Result<sql::Value> math_median(std::string_view name, Args args);
Result<sql::Value> math_midhinge(std::string_view name, Args args);
Result<sql::Value> math_min(std::string_view name, Args args);
Result<sql::Value> math_mode(std::string_view name, Args args);
Result<sql::Value> math_nearestrank(std::string_view name, Args args);
Result<sql::Value> math_percentile(std::string_view name, Args args);
Result<sql::Value> math_product(std::string_view name, Args args);
Result<sql::Value> math_spread(std::string_view name, Args args);
Result<sql::Value> math_stddev(std::string_view name, Args args);
Result<sql::Value> math_sum(std::string_view name, Args args);
Result<sql::Value> math_top(std::string_view name, Args args);
Result<sql::Value> math_trimean(std::string_view name, Args args);
Result<sql::Value> math_variance(std::string_view name, Args args);

// type.cpp
Result<sql::Value> type_bool(std::string_view name, Args args);
Result<sql::Value> type_datetime(std::string_view name, Args args);
Result<sql::Value> type_decimal(std::string_view name, Args args);
Result<sql::Value> type_duration(std::string_view name, Args args);
Result<sql::Value> type_float(std::string_view name, Args args);
Result<sql::Value> type_int(std::string_view name, Args args);
Result<sql::Value> type_number(std::string_view name, Args args);
Result<sql::Value> type_point(std::string_view name, Args args);
Result<sql::Value> type_string(std::string_view name, Args args);
Result<sql::Value> type_table(std::string_view name, Args args);
Result<sql::Value> type_thing(std::string_view name, Args args);
// A yes-or-no answer also travels as an sql::Value inside a Result, since Builtin allows no other
// return type; a body wraps its bool, as password_compare does.
Result<sql::Value> type_is_array(std::string_view name, Args args);
Result<sql::Value> type_is_bool(std::string_view name, Args args);
Result<sql::Value> type_is_bytes(std::string_view name, Args args);
Result<sql::Value> type_is_collection(std::string_view name, Args args);
Result<sql::Value> type_is_datetime(std::string_view name, Args args);
Result<sql::Value> type_is_decimal(std::string_view name, Args args);
Result<sql::Value> type_is_duration(std::string_view name, Args args);
Result<sql::Value> type_is_float(std::string_view name, Args args);
Result<sql::Value> type_is_geometry(std::string_view name, Args args);
Result<sql::Value> type_is_int(std::string_view name, Args args);
Result<sql::Value> type_is_line(std::string_view name, Args args);
Result<sql::Value> type_is_multiline(std::string_view name, Args args);
Result<sql::Value> type_is_multipoint(std::string_view name, Args args);
Result<sql::Value> type_is_multipolygon(std::string_view name, Args args);
Result<sql::Value> type_is_none(std::string_view name, Args args);
Result<sql::Value> type_is_null(std::string_view name, Args args);
Result<sql::Value> type_is_number(std::string_view name, Args args);
Result<sql::Value> type_is_object(std::string_view name, Args args);
Result<sql::Value> type_is_point(std::string_view name, Args args);
Result<sql::Value> type_is_polygon(std::string_view name, Args args);
Result<sql::Value> type_is_record(std::string_view name, Args args);
Result<sql::Value> type_is_string(std::string_view name, Args args);
Result<sql::Value> type_is_uuid(std::string_view name, Args args);

// plain_builtins.cpp
Result<sql::Value> meta_table(std::string_view name, Args args);
Result<sql::Value> object_len(std::string_view name, Args args);
Result<sql::Value> bytes_len(std::string_view name, Args args);
Result<sql::Value> array_append(std::string_view name, Args args);
// Builtin says nothing about how many arguments a function takes, so a function without arguments
// still receives the vector. A wrong count is not a compile error and can only be found when the
// call is evaluated.
Result<sql::Value> time_now(std::string_view name, Args args);
Result<sql::Value> rand_uuid_v7(std::string_view name, Args args);
Result<sql::Value> rand_uuid_v4(std::string_view name, Args args);

// crypto.cpp
Result<sql::Value> crypto_md5(std::string_view name, Args args);
// The same path as crypto_md5 with another digest passed to hex_digest: SHA-1 gives 20 bytes, so
// the text has 40 characters.
Result<sql::Value> crypto_sha1(std::string_view name, Args args);
// SHA-256 gives 32 bytes, written as 64 characters. Each byte becomes two digits, high half first,
// so 0x0F is "0f" and leading zeros are kept.
Result<sql::Value> crypto_sha256(std::string_view name, Args args);
// SHA-512 gives 64 bytes, written as 128 characters. That is the longest digest of the four, and
// hex_digest's buffer of EVP_MAX_MD_SIZE bytes has room for it.
Result<sql::Value> crypto_sha512(std::string_view name, Args args);

// array_edit.cpp
Result<sql::Value> array_add(std::string_view name, Args args);
// A definition must keep exactly these parameter types. With different ones it becomes a separate
// overload, its own file still compiles, and the mismatch shows up only at link time where the
// declared function is used.
Result<sql::Value> array_at(std::string_view name, Args args);
Result<sql::Value> array_concat(std::string_view name, Args args);
Result<sql::Value> array_filter_index(std::string_view name, Args args);
Result<sql::Value> array_find_index(std::string_view name, Args args);
Result<sql::Value> array_insert(std::string_view name, Args args);
Result<sql::Value> array_join(std::string_view name, Args args);
Result<sql::Value> array_len(std::string_view name, Args args);
Result<sql::Value> array_matches(std::string_view name, Args args);
Result<sql::Value> array_pop(std::string_view name, Args args);
Result<sql::Value> array_prepend(std::string_view name, Args args);
Result<sql::Value> array_remove(std::string_view name, Args args);
Result<sql::Value> array_reverse(std::string_view name, Args args);
Result<sql::Value> array_slice(std::string_view name, Args args);

// array_order.cpp
Result<sql::Value> array_all(std::string_view name, Args args);
Result<sql::Value> array_any(std::string_view name, Args args);
Result<sql::Value> array_boolean_and(std::string_view name, Args args);
Result<sql::Value> array_boolean_not(std::string_view name, Args args);
Result<sql::Value> array_boolean_or(std::string_view name, Args args);
Result<sql::Value> array_boolean_xor(std::string_view name, Args args);
Result<sql::Value> array_logical_and(std::string_view name, Args args);
Result<sql::Value> array_logical_or(std::string_view name, Args args);
Result<sql::Value> array_logical_xor(std::string_view name, Args args);
Result<sql::Value> array_max(std::string_view name, Args args);
Result<sql::Value> array_min(std::string_view name, Args args);
Result<sql::Value> array_sort(std::string_view name, Args args);

// array_sets.cpp
Result<sql::Value> array_clump(std::string_view name, Args args);
Result<sql::Value> array_combine(std::string_view name, Args args);
Result<sql::Value> array_complement(std::string_view name, Args args);
Result<sql::Value> array_difference(std::string_view name, Args args);
Result<sql::Value> array_intersect(std::string_view name, Args args);
// Not to be confused with array_transpose_row, which works on cursors, returns a bare vector and
// does not fit Builtin.
Result<sql::Value> array_transpose(std::string_view name, Args args);
Result<sql::Value> array_union(std::string_view name, Args args);

// array_sort.cpp
Result<sql::Value> array_sort_asc(std::string_view name, Args args);
// Shares its whole path with array_sort_asc and differs only in the false given to sort_values:
// [1, 3, 2] becomes [3, 2, 1]. It takes a single array, sorts it in place and moves it into the
// result, so the caller's argument is consumed and not copied again.
Result<sql::Value> array_sort_desc(std::string_view name, Args args);

// math_number.cpp
Result<sql::Value> math_abs(std::string_view name, Args args);
Result<sql::Value> math_ceil(std::string_view name, Args args);
Result<sql::Value> math_fixed(std::string_view name, Args args);
Result<sql::Value> math_floor(std::string_view name, Args args);
Result<sql::Value> math_pow(std::string_view name, Args args);
Result<sql::Value> math_round(std::string_view name, Args args);
Result<sql::Value> math_sqrt(std::string_view name, Args args);

// object.cpp
Result<sql::Value> object_entries(std::string_view name, Args args);
Result<sql::Value> object_from_entries(std::string_view name, Args args);
Result<sql::Value> object_keys(std::string_view name, Args args);
Result<sql::Value> object_values(std::string_view name, Args args);

// time_aggregates.cpp
Result<sql::Value> time_max(std::string_view name, Args args);
Result<sql::Value> time_min(std::string_view name, Args args);

// not.cpp
Result<sql::Value> not_(std::string_view name, Args args);

// duration_builtins.cpp
Result<sql::Value> duration_days(std::string_view name, Args args);
Result<sql::Value> duration_from_days(std::string_view name, Args args);
Result<sql::Value> duration_from_hours(std::string_view name, Args args);
Result<sql::Value> duration_from_micros(std::string_view name, Args args);
Result<sql::Value> duration_from_millis(std::string_view name, Args args);
Result<sql::Value> duration_from_mins(std::string_view name, Args args);
Result<sql::Value> duration_from_nanos(std::string_view name, Args args);
Result<sql::Value> duration_from_secs(std::string_view name, Args args);
Result<sql::Value> duration_from_weeks(std::string_view name, Args args);
Result<sql::Value> duration_hours(std::string_view name, Args args);
Result<sql::Value> duration_micros(std::string_view name, Args args);
Result<sql::Value> duration_millis(std::string_view name, Args args);
Result<sql::Value> duration_mins(std::string_view name, Args args);
Result<sql::Value> duration_nanos(std::string_view name, Args args);
Result<sql::Value> duration_secs(std::string_view name, Args args);
Result<sql::Value> duration_weeks(std::string_view name, Args args);
Result<sql::Value> duration_years(std::string_view name, Args args);

// encoding_builtins.cpp
Result<sql::Value> encoding_base64_decode(std::string_view name, Args args);
Result<sql::Value> encoding_base64_encode(std::string_view name, Args args);

// time_builtins.cpp
Result<sql::Value> time_ceil(std::string_view name, Args args);
Result<sql::Value> time_day(std::string_view name, Args args);
Result<sql::Value> time_floor(std::string_view name, Args args);
Result<sql::Value> time_format(std::string_view name, Args args);
Result<sql::Value> time_from_micros(std::string_view name, Args args);
Result<sql::Value> time_from_millis(std::string_view name, Args args);
Result<sql::Value> time_from_nanos(std::string_view name, Args args);
Result<sql::Value> time_from_secs(std::string_view name, Args args);
Result<sql::Value> time_group(std::string_view name, Args args);
Result<sql::Value> time_hour(std::string_view name, Args args);
Result<sql::Value> time_micros(std::string_view name, Args args);
Result<sql::Value> time_millis(std::string_view name, Args args);
Result<sql::Value> time_minute(std::string_view name, Args args);
Result<sql::Value> time_month(std::string_view name, Args args);
Result<sql::Value> time_nano(std::string_view name, Args args);
Result<sql::Value> time_round(std::string_view name, Args args);
Result<sql::Value> time_second(std::string_view name, Args args);
Result<sql::Value> time_timezone(std::string_view name, Args args);
Result<sql::Value> time_unix(std::string_view name, Args args);
Result<sql::Value> time_wday(std::string_view name, Args args);
Result<sql::Value> time_week(std::string_view name, Args args);
Result<sql::Value> time_yday(std::string_view name, Args args);
Result<sql::Value> time_year(std::string_view name, Args args);

// rand_builtins.cpp
Result<sql::Value> rand_(std::string_view name, Args args);
Result<sql::Value> rand_bool(std::string_view name, Args args);
Result<sql::Value> rand_enum(std::string_view name, Args args);
Result<sql::Value> rand_float(std::string_view name, Args args);
Result<sql::Value> rand_guid(std::string_view name, Args args);
Result<sql::Value> rand_int(std::string_view name, Args args);
Result<sql::Value> rand_string(std::string_view name, Args args);
Result<sql::Value> rand_time(std::string_view name, Args args);
Result<sql::Value> rand_ulid(std::string_view name, Args args);

// string_text.cpp
Result<sql::Value> string_concat(std::string_view name, Args args);
Result<sql::Value> string_contains(std::string_view name, Args args);
Result<sql::Value> string_ends_with(std::string_view name, Args args);
Result<sql::Value> string_join(std::string_view name, Args args);
Result<sql::Value> string_len(std::string_view name, Args args);
Result<sql::Value> string_lowercase(std::string_view name, Args args);
Result<sql::Value> string_matches(std::string_view name, Args args);
Result<sql::Value> string_repeat(std::string_view name, Args args);
Result<sql::Value> string_replace(std::string_view name, Args args);
Result<sql::Value> string_reverse(std::string_view name, Args args);
Result<sql::Value> string_slice(std::string_view name, Args args);
Result<sql::Value> string_slug(std::string_view name, Args args);
Result<sql::Value> string_split(std::string_view name, Args args);
Result<sql::Value> string_starts_with(std::string_view name, Args args);
Result<sql::Value> string_trim(std::string_view name, Args args);
Result<sql::Value> string_uppercase(std::string_view name, Args args);
Result<sql::Value> string_words(std::string_view name, Args args);

// string_is.cpp
Result<sql::Value> string_is_alpha(std::string_view name, Args args);
Result<sql::Value> string_is_alphanum(std::string_view name, Args args);
Result<sql::Value> string_is_ascii(std::string_view name, Args args);
Result<sql::Value> string_is_datetime(std::string_view name, Args args);
Result<sql::Value> string_is_domain(std::string_view name, Args args);
Result<sql::Value> string_is_email(std::string_view name, Args args);
Result<sql::Value> string_is_hexadecimal(std::string_view name, Args args);
Result<sql::Value> string_is_latitude(std::string_view name, Args args);
Result<sql::Value> string_is_longitude(std::string_view name, Args args);
Result<sql::Value> string_is_numeric(std::string_view name, Args args);
Result<sql::Value> string_is_url(std::string_view name, Args args);
Result<sql::Value> string_is_uuid(std::string_view name, Args args);

// string_similarity.cpp
Result<sql::Value> string_similarity_fuzzy(std::string_view name, Args args);
Result<sql::Value> string_not_yet_measured(std::string_view name, Args args);

// string_semver.cpp
Result<sql::Value> string_is_semver(std::string_view name, Args args);
Result<sql::Value> string_semver_compare(std::string_view name, Args args);
Result<sql::Value> string_semver_inc_major(std::string_view name, Args args);
Result<sql::Value> string_semver_inc_minor(std::string_view name, Args args);
Result<sql::Value> string_semver_inc_patch(std::string_view name, Args args);
Result<sql::Value> string_semver_major(std::string_view name, Args args);
Result<sql::Value> string_semver_minor(std::string_view name, Args args);
Result<sql::Value> string_semver_patch(std::string_view name, Args args);
Result<sql::Value> string_semver_set_major(std::string_view name, Args args);
Result<sql::Value> string_semver_set_minor(std::string_view name, Args args);
Result<sql::Value> string_semver_set_patch(std::string_view name, Args args);

// parse_address.cpp
Result<sql::Value> parse_email_host(std::string_view name, Args args);
Result<sql::Value> parse_email_user(std::string_view name, Args args);
Result<sql::Value> parse_url_domain(std::string_view name, Args args);
Result<sql::Value> parse_url_fragment(std::string_view name, Args args);
Result<sql::Value> parse_url_host(std::string_view name, Args args);
Result<sql::Value> parse_url_path(std::string_view name, Args args);
Result<sql::Value> parse_url_port(std::string_view name, Args args);
Result<sql::Value> parse_url_query(std::string_view name, Args args);
Result<sql::Value> parse_url_scheme(std::string_view name, Args args);

// meta_session.cpp (the session fields with the context: session_fields.h)
Result<sql::Value> meta_id(std::string_view name, Args args);
// Builtin has no parameter for a context, so a function that has to read one needs a different
// signature and cannot be called through this pointer type.
Result<sql::Value> session_without_context(std::string_view name, Args args);

// vector_arithmetic.cpp
Result<sql::Value> vector_add(std::string_view name, Args args);
Result<sql::Value> vector_angle(std::string_view name, Args args);
Result<sql::Value> vector_cross(std::string_view name, Args args);
Result<sql::Value> vector_divide(std::string_view name, Args args);
Result<sql::Value> vector_dot(std::string_view name, Args args);
Result<sql::Value> vector_magnitude(std::string_view name, Args args);
Result<sql::Value> vector_multiply(std::string_view name, Args args);
Result<sql::Value> vector_normalize(std::string_view name, Args args);
Result<sql::Value> vector_project(std::string_view name, Args args);
Result<sql::Value> vector_subtract(std::string_view name, Args args);

// vector_distances.cpp
Result<sql::Value> vector_distance_chebyshev(std::string_view name, Args args);
Result<sql::Value> vector_distance_euclidean(std::string_view name, Args args);
Result<sql::Value> vector_distance_hamming(std::string_view name, Args args);
Result<sql::Value> vector_distance_mahalanobis(std::string_view name, Args args);
Result<sql::Value> vector_distance_manhattan(std::string_view name, Args args);
Result<sql::Value> vector_distance_minkowski(std::string_view name, Args args);
Result<sql::Value> vector_similarity_cosine(std::string_view name, Args args);
Result<sql::Value> vector_similarity_jaccard(std::string_view name, Args args);
Result<sql::Value> vector_similarity_pearson(std::string_view name, Args args);
Result<sql::Value> vector_similarity_spearman(std::string_view name, Args args);

}  // namespace tolvane::fnc
