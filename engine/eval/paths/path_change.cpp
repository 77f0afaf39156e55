// The in-place changes of the SET forms "+=", "-=" and "+?=": the current value at the path is
// read (no current document), combined with the operand by the kinds of both, and written back.
// A combination that does not apply leaves the target as it was; so does a number that
// overflows, which fails as `+` and `-` do.
#include <cstdint>
#include <unordered_set>

#include "engine/dbs/frame.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::eval {
namespace {

using namespace sql;  // the numbers and arrays the changes combine

using Path = std::span<const Part>;

bool is_none(const Value& v) { return std::holds_alternative<Value::None>(v.variant()); }

void array_remove_first(std::vector<Value>& values, const Value& v) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (*it == v) {
      values.erase(it);
      return;
    }
  }
}

// Keeps the first occurrence of each value, in the order of first occurrences.
void array_uniq(std::vector<Value>& values) {
  std::unordered_set<Value, ValueHash, ValueEq> seen;
  std::vector<Value> out;
  out.reserve(values.size());
  for (Value& v : values) {
    if (seen.contains(v)) continue;
    seen.insert(v);
    out.push_back(std::move(v));
  }
  values = std::move(out);
}

Value one_element(Value v) {
  Array a;
  a.values.push_back(std::move(v));
  return Value(std::move(a));
}

}  // namespace

Result<void> value_increment(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                             sql::Value operand) {
  Value current = TRY(value_get(target, frame.with_doc(nullptr), path));
  const auto* v_num = std::get_if<Number>(&operand.variant());
  if (const auto* c = std::get_if<Number>(&current.variant())) {
    if (v_num == nullptr) return {};
    return value_set(target, frame, path, Value(TRY(number_try_add(*c, *v_num))));
  }
  if (auto* c = std::get_if<Array>(&current.variant())) {
    if (auto* v = std::get_if<Array>(&operand.variant())) {
      for (Value& e : v->values) c->values.push_back(std::move(e));
    } else {
      c->values.push_back(std::move(operand));
    }
    return value_set(target, frame, path, std::move(current));
  }
  if (is_none(current)) {
    if (v_num != nullptr) {
      return value_set(target, frame, path, Value(TRY(number_try_add(Number(std::int64_t{0}), *v_num))));
    }
    if (std::holds_alternative<Array>(operand.variant())) {
      return value_set(target, frame, path, std::move(operand));
    }
    return value_set(target, frame, path, one_element(std::move(operand)));
  }
  return {};
}

Result<void> value_decrement(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                             sql::Value operand) {
  Value current = TRY(value_get(target, frame.with_doc(nullptr), path));
  const auto* v_num = std::get_if<Number>(&operand.variant());
  if (const auto* c = std::get_if<Number>(&current.variant())) {
    if (v_num == nullptr) return {};
    return value_set(target, frame, path, Value(TRY(number_try_sub(*c, *v_num))));
  }
  if (auto* c = std::get_if<Array>(&current.variant())) {
    // One element of the current array goes for each element of the operand.
    if (const auto* v = std::get_if<Array>(&operand.variant())) {
      for (const Value& e : v->values) array_remove_first(c->values, e);
    } else {
      array_remove_first(c->values, operand);
    }
    return value_set(target, frame, path, std::move(current));
  }
  if (is_none(current) && v_num != nullptr) {
    return value_set(target, frame, path, Value(TRY(number_try_sub(Number(std::int64_t{0}), *v_num))));
  }
  return {};
}

Result<void> value_extend(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                          sql::Value operand) {
  Value current = TRY(value_get(target, frame.with_doc(nullptr), path));
  if (auto* c = std::get_if<Array>(&current.variant())) {
    if (auto* v = std::get_if<Array>(&operand.variant())) {
      for (Value& e : v->values) c->values.push_back(std::move(e));
    } else {
      c->values.push_back(std::move(operand));
    }
    array_uniq(c->values);
    return value_set(target, frame, path, std::move(current));
  }
  if (is_none(current)) {
    // An array operand is written as it is, its own repeats included.
    if (std::holds_alternative<Array>(operand.variant())) {
      return value_set(target, frame, path, std::move(operand));
    }
    return value_set(target, frame, path, one_element(std::move(operand)));
  }
  return {};
}

}  // namespace tolvane::eval
