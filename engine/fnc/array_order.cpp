// The array:: built-ins of order and truth: max, min, sort, all, any, boolean_and / or / xor / not
// and logical_and / or / xor. Order is the value ordering (variant first, then content); truth is
// the truthiness of conditions.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/value/sort.h"
#include "engine/sql/value_ops/list_conversions.h"

namespace tolvane::fnc {
namespace {

enum class Truth : std::uint8_t { And, Or, Xor };

bool truth_of(Truth op, bool l, bool r) {
  switch (op) {
    case Truth::And: return l && r;
    case Truth::Or: return l || r;
    default: return l != r;
  }
}

// Element by element over the longer array; a missing element counts as false.
Result<sql::Value> boolean_op(std::string_view name, Args args, Truth op) {
  auto [a, b] = TRY(decode_args<arg::Array, arg::Array>(name, std::move(args)));
  const std::size_t n = std::max(a.values.size(), b.values.size());
  sql::Array out;
  out.values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool l = i < a.values.size() && a.values[i].is_truthy();
    const bool r = i < b.values.size() && b.values[i].is_truthy();
    out.values.push_back(sql::Value(truth_of(op, l, r)));
  }
  return sql::Value(std::move(out));
}

// Element by element over the longer array (a missing element is NULL): the operand whose truth
// is the result's, the left one first; the Bool result when neither is.
Result<sql::Value> logical_op(std::string_view name, Args args, Truth op) {
  auto [a, b] = TRY(decode_args<arg::Array, arg::Array>(name, std::move(args)));
  const std::size_t n = std::max(a.values.size(), b.values.size());
  sql::Array out;
  out.values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    sql::Value l = i < a.values.size() ? std::move(a.values[i]) : sql::Value(sql::Value::Null{});
    sql::Value r = i < b.values.size() ? std::move(b.values[i]) : sql::Value(sql::Value::Null{});
    const bool lt = l.is_truthy();
    const bool rt = r.is_truthy();
    const bool t = truth_of(op, lt, rt);
    if (lt == t) {
      out.values.push_back(std::move(l));
    } else if (rt == t) {
      out.values.push_back(std::move(r));
    } else {
      out.values.push_back(sql::Value(t));
    }
  }
  return sql::Value(std::move(out));
}

}  // namespace

// array::max(array): the greatest element, the last of equal ones; NONE for an empty array.
Result<sql::Value> array_max(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  const std::optional<std::size_t> at = sql::max_pick(array.values);
  if (!at) return sql::Value();
  return std::move(array.values[*at]);
}

// array::min(array): the least element, the first of equal ones; NONE for an empty array.
Result<sql::Value> array_min(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  const std::optional<std::size_t> at = sql::min_pick(array.values);
  if (!at) return sql::Value();
  return std::move(array.values[*at]);
}

// array::sort(array, [order]): descending for the text "desc" or false, else ascending (an order
// that is neither is no error).
Result<sql::Value> array_sort(std::string_view name, Args args) {
  auto [array, order] = TRY(decode_args<arg::Array, arg::Opt<arg::Any>>(name, std::move(args)));
  bool ascending = true;
  if (order) {
    if (const auto* s = std::get_if<sql::Strand>(&order->variant())) ascending = s->value != "desc";
    if (const auto* b = std::get_if<bool>(&order->variant())) ascending = *b;
  }
  sql::sort_values(array.values, ascending);
  return sql::Value(std::move(array));
}

// array::all(array): every element truthy (true for an empty array).
Result<sql::Value> array_all(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  return sql::Value(std::ranges::all_of(array.values, [](const sql::Value& v) { return v.is_truthy(); }));
}

// array::any(array): some element truthy (false for an empty array).
Result<sql::Value> array_any(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  return sql::Value(std::ranges::any_of(array.values, [](const sql::Value& v) { return v.is_truthy(); }));
}

Result<sql::Value> array_boolean_and(std::string_view name, Args args) {
  return boolean_op(name, std::move(args), Truth::And);
}
Result<sql::Value> array_boolean_or(std::string_view name, Args args) {
  return boolean_op(name, std::move(args), Truth::Or);
}
Result<sql::Value> array_boolean_xor(std::string_view name, Args args) {
  return boolean_op(name, std::move(args), Truth::Xor);
}

// array::boolean_not(array): each element replaced by the negation of its truth.
Result<sql::Value> array_boolean_not(std::string_view name, Args args) {
  auto [array] = TRY(decode_args<arg::Array>(name, std::move(args)));
  for (sql::Value& v : array.values) v = sql::Value(!v.is_truthy());
  return sql::Value(std::move(array));
}

Result<sql::Value> array_logical_and(std::string_view name, Args args) {
  return logical_op(name, std::move(args), Truth::And);
}
Result<sql::Value> array_logical_or(std::string_view name, Args args) {
  return logical_op(name, std::move(args), Truth::Or);
}
Result<sql::Value> array_logical_xor(std::string_view name, Args args) {
  return logical_op(name, std::move(args), Truth::Xor);
}

}  // namespace tolvane::fnc
