// The array:: built-ins that read, search, edit and join one array: add, at, concat,
// filter_index, find_index, insert, join, len, matches, pop, prepend, remove, reverse and slice
// (append and push: plain_builtins.cpp; first and last: array_aggregates.cpp). Positions count
// from 0; a negative one counts from the end (-1 is the last element). Elements compare by value
// equality, numbers across kinds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/cnf/value_budget.h"
#include "engine/fnc/arg_kinds.h"
#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/value_ops/compare.h"
#include "engine/sql/value_ops/value_utils.h"

namespace tolvane::fnc {
namespace {

// The position `p` names in an array of `n` elements, when it is one (`end_ok`: n itself too).
std::optional<std::size_t> array_position(std::int64_t p, std::size_t n, bool end_ok) {
  const auto len = static_cast<std::int64_t>(std::min<std::size_t>(n, INT64_MAX));
  if (p < 0) p += len;
  if (p < 0 || p > len || (p == len && !end_ok)) return std::nullopt;
  return static_cast<std::size_t>(p);
}

sql::Value index_value(std::size_t i) { return sql::Value(sql::Number(static_cast<std::int64_t>(i))); }

}  // namespace

// array::add(array, value): the value (or each element of an array value) appended unless an equal
// element is there already; existing repeats stay.
Result<sql::Value> array_add(std::string_view name, Args args) {
  auto [array, value] = TRY(decode_args<arg::Array, arg::Any>(name, std::move(args)));
  auto add_one = [&](sql::Value candidate) {
    const bool present = std::ranges::any_of(array.values, [&](const sql::Value& v) { return sql::value_eq(v, candidate); });
    if (!present) array.values.push_back(std::move(candidate));
  };
  if (auto* list = std::get_if<sql::Array>(&value.variant())) {
    for (sql::Value& candidate : list->values) add_one(std::move(candidate));
  } else {
    add_one(std::move(value));
  }
  return sql::Value(std::move(array));
}

// array::at(array, position): the element there, NONE out of range.
Result<sql::Value> array_at(std::string_view name, Args args) {
  auto [array, position] = TRY(decode_args<arg::Array, arg::Integer>(name, std::move(args)));
  const auto at = array_position(position, array.values.size(), false);
  if (!at) return sql::Value();
  return std::move(array.values[*at]);
}

// array::concat(array...): the elements of every argument in order; each argument an array.
Result<sql::Value> array_concat(std::string_view name, Args args) {
  if (args.empty()) return fail(invalid_arguments(name, "Expected at least one argument"));
  std::size_t total = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto* a = std::get_if<sql::Array>(&args[i].variant());
    if (a == nullptr) {
      Result<sql::Array> refused = arg::Array::take(std::move(args[i]));
      return fail(wrong_type(name, i + 1, refused.error()));
    }
    total += a->values.size();
  }
  sql::Array out;
  out.values.reserve(total);
  for (sql::Value& arg : args) {
    for (sql::Value& v : std::get<sql::Array>(arg.variant()).values) out.values.push_back(std::move(v));
  }
  return sql::Value(std::move(out));
}

// array::filter_index(array, value): the positions of the equal elements, ascending.
Result<sql::Value> array_filter_index(std::string_view name, Args args) {
  auto [array, value] = TRY(decode_args<arg::Array, arg::Any>(name, std::move(args)));
  sql::Array out;
  for (std::size_t i = 0; i < array.values.size(); ++i) {
    if (sql::value_eq(array.values[i], value)) out.values.push_back(index_value(i));
  }
  return sql::Value(std::move(out));
}

// array::find_index(array, value): the first equal element's position, NULL when there is none.
Result<sql::Value> array_find_index(std::string_view name, Args args) {
  auto [array, value] = TRY(decode_args<arg::Array, arg::Any>(name, std::move(args)));
  for (std::size_t i = 0; i < array.values.size(); ++i) {
    if (sql::value_eq(array.values[i], value)) return index_value(i);
  }
  return sql::Value(sql::Value::Null{});
}

// array::insert(array, value, [position]): at the end without a position; at a position from 0 to
// the length; out of range the array comes back unchanged.
Result<sql::Value> array_insert(std::string_view name, Args args) {
  auto [array, value, position] =
      TRY(decode_args<arg::Array, arg::Any, arg::Opt<arg::Integer>>(name, std::move(args)));
  if (!position) {
    array.values.push_back(std::move(value));
  } else if (const auto at = array_position(*position, array.values.size(), true)) {
    array.values.insert(array.values.begin() + static_cast<std::ptrdiff_t>(*at), std::move(value));
  }
  return sql::Value(std::move(array));
}

// array::join(array, separator): the elements' raw texts with the separator between them.
Result<sql::Value> array_join(std::string_view name, Args args) {
  auto [array, separator] = TRY(decode_args<arg::Array, arg::Text>(name, std::move(args)));
  // The separator is copied once per element: a long one over a long list stops at the budget.
  const std::uint64_t budget = cnf::value_budget();
  std::string out;
  for (std::size_t i = 0; i < array.values.size(); ++i) {
    if (i != 0) out += separator;
    out += sql::value_into_raw_string(std::move(array.values[i]));
    if (out.size() > budget) return fail(output_too_large(name, budget));
  }
  return sql::Value(sql::Strand{std::move(out)});
}

Result<sql::Value> array_len(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  return index_value(array.values.size());
}

// array::matches(array, value): for each element whether it equals the value.
Result<sql::Value> array_matches(std::string_view name, Args args) {
  auto [array, value] = TRY(decode_args<arg::Array, arg::Any>(name, std::move(args)));
  for (sql::Value& element : array.values) element = sql::Value(sql::value_eq(element, value));
  return sql::Value(std::move(array));
}

// array::pop(array): the last element, NONE for an empty array.
Result<sql::Value> array_pop(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  if (array.values.empty()) return sql::Value();
  return std::move(array.values.back());
}

Result<sql::Value> array_prepend(std::string_view name, Args args) {
  auto [array, value] = TRY(decode_args<arg::Array, arg::Any>(name, std::move(args)));
  array.values.insert(array.values.begin(), std::move(value));
  return sql::Value(std::move(array));
}

// array::remove(array, position): without the element there; out of range unchanged.
Result<sql::Value> array_remove(std::string_view name, Args args) {
  auto [array, position] = TRY(decode_args<arg::Array, arg::Integer>(name, std::move(args)));
  if (const auto at = array_position(position, array.values.size(), false)) {
    array.values.erase(array.values.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  return sql::Value(std::move(array));
}

Result<sql::Value> array_reverse(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  std::ranges::reverse(array.values);
  return sql::Value(std::move(array));
}

// array::slice(array, [start], [length]): from start (negative: from the end, at least 0), at most
// length elements (negative: that many fewer than the rest, at least 0).
Result<sql::Value> array_slice(std::string_view name, Args args) {
  auto [array, start, length] =
      TRY(decode_args<arg::Array, arg::Opt<arg::Integer>, arg::Opt<arg::Integer>>(name, std::move(args)));
  if (!start && !length) return sql::Value(std::move(array));
  const auto n = static_cast<std::int64_t>(std::min<std::size_t>(array.values.size(), INT64_MAX));
  std::int64_t skip = 0;
  if (start) skip = *start >= 0 ? std::min(*start, n) : std::max<std::int64_t>(n + *start, 0);
  std::int64_t take = n - skip;
  if (length) take = *length >= 0 ? std::min(*length, n - skip) : std::max<std::int64_t>(n - skip + *length, 0);
  sql::Array out;
  out.values.reserve(static_cast<std::size_t>(take));
  for (std::int64_t i = skip; i < skip + take; ++i) out.values.push_back(std::move(array.values[static_cast<std::size_t>(i)]));
  return sql::Value(std::move(out));
}

}  // namespace tolvane::fnc
