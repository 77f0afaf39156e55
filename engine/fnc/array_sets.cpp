// The array:: built-ins of two arrays as multisets, and the reshaping ones: complement,
// difference, intersect, union, clump, combine and transpose (distinct, flatten and group:
// array_aggregates.cpp). Elements compare by value equality, numbers across kinds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/value_ops/array_uniq.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::fnc {
namespace {

// The position of the first element of `in` equal to `v`.
std::optional<std::size_t> first_equal(const std::vector<sql::Value>& in, const sql::Value& v) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (sql::value_eq(in[i], v)) return i;
  }
  return std::nullopt;
}

}  // namespace

// array::complement(a, b): the elements of a equal to no element of b, repeats kept.
Result<sql::Value> array_complement(std::string_view name, Args args) {
  auto [a, b] = TRY(decode_args<arg::Array, arg::Array>(name, std::move(args)));
  sql::Array out;
  for (sql::Value& v : a.values) {
    if (!first_equal(b.values, v)) out.values.push_back(std::move(v));
  }
  return sql::Value(std::move(out));
}

// array::difference(a, b): what the two do not share, each element of b cancelling at most one
// equal element of a; a's rest in order, then b's.
Result<sql::Value> array_difference(std::string_view name, Args args) {
  auto [a, b] = TRY(decode_args<arg::Array, arg::Array>(name, std::move(args)));
  sql::Array out;
  for (sql::Value& v : a.values) {
    if (const auto at = first_equal(b.values, v)) {
      b.values.erase(b.values.begin() + static_cast<std::ptrdiff_t>(*at));
    } else {
      out.values.push_back(std::move(v));
    }
  }
  for (sql::Value& v : b.values) out.values.push_back(std::move(v));
  return sql::Value(std::move(out));
}

// array::intersect(a, b): what the two share, with multiplicity, in a's order.
Result<sql::Value> array_intersect(std::string_view name, Args args) {
  auto [a, b] = TRY(decode_args<arg::Array, arg::Array>(name, std::move(args)));
  sql::Array out;
  for (sql::Value& v : a.values) {
    if (const auto at = first_equal(b.values, v)) {
      b.values.erase(b.values.begin() + static_cast<std::ptrdiff_t>(*at));
      out.values.push_back(std::move(v));
    }
  }
  return sql::Value(std::move(out));
}

// array::union(a, b): a then b, each value once, in first-occurrence order.
Result<sql::Value> array_union(std::string_view name, Args args) {
  auto [a, b] = TRY(decode_args<arg::Array, arg::Array>(name, std::move(args)));
  for (sql::Value& v : b.values) a.values.push_back(std::move(v));
  return sql::Value(sql::array_uniq(std::move(a)));
}

// array::clump(array, size): consecutive groups of `size`, the last holding the rest. A size of 0
// has no groups to make and is refused; a negative size (read as a huge count) makes one group.
Result<sql::Value> array_clump(std::string_view name, Args args) {
  auto [array, size] = TRY(decode_args<arg::Array, arg::Integer>(name, std::move(args)));
  if (size == 0) return fail(invalid_arguments(name, "The second argument must be an integer greater than 0."));
  const std::uint64_t group = static_cast<std::uint64_t>(size);
  sql::Array out;
  sql::Array current;
  for (sql::Value& v : array.values) {
    current.values.push_back(std::move(v));
    if (current.values.size() == group) out.values.push_back(sql::Value(std::exchange(current, {})));
  }
  if (!current.values.empty()) out.values.push_back(sql::Value(std::move(current)));
  return sql::Value(std::move(out));
}

// array::combine(a, b): every pair [x, y], x from a and, for each, y from b, in order. Each pair
// copies both its values; the copies are charged to the statement's memory account as they are made.
Result<sql::Value> array_combine(std::string_view name, Args args) {
  auto [a, b] = TRY(decode_args<arg::Array, arg::Array>(name, std::move(args)));
  sql::Array out;
  out.values.reserve(a.values.size() * b.values.size());
  for (const sql::Value& x : a.values) {
    for (const sql::Value& y : b.values) out.values.push_back(sql::Value(sql::Array{{x, y}}));
  }
  return sql::Value(std::move(out));
}

// array::transpose(array): row i holds the i-th value of every column that has one (an element
// that is no array is a column of one); shorter columns leave no gap.
Result<sql::Value> array_transpose(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  std::size_t rows = 0;
  for (const sql::Value& column : array.values) {
    const auto* list = std::get_if<sql::Array>(&column.variant());
    rows = std::max(rows, list != nullptr ? list->values.size() : 1);
  }
  sql::Array out;
  out.values.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    sql::Array row;
    for (sql::Value& column : array.values) {
      if (auto* list = std::get_if<sql::Array>(&column.variant())) {
        if (i < list->values.size()) row.values.push_back(std::move(list->values[i]));
      } else if (i == 0) {
        row.values.push_back(std::move(column));
      }
    }
    out.values.push_back(sql::Value(std::move(row)));
  }
  return sql::Value(std::move(out));
}

}  // namespace tolvane::fnc
