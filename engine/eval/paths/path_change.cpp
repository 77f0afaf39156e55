// The in-place changes of the SET forms "+=", "-=" and "+?=": the current value at the path is
// read (no current document), combined with the operand by the kinds of both, and written back.
// A combination that does not apply leaves the target as it was; so does a number that
// overflows, which fails as `+` and `-` do. A list grown past the value budget
// (engine/cnf/value_budget.h) is TxValueTooLarge.
#include <cstdint>
#include <utility>

#include "engine/dbs/frame.h"
#include "engine/eval/paths/path.h"
#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/array_edit.h"
#include "engine/sql/value_ops/array_uniq.h"

namespace tolvane::eval {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace change_ops {

using namespace sql;  // the numbers and arrays the changes combine

using Path = std::span<const Part>;

bool is_none(const Value& v) { return std::holds_alternative<Value::None>(v.variant()); }

// An array operand adds its elements, any other value itself.
Array array_added(Array current, Value operand) {
  if (auto* v = std::get_if<Array>(&operand.variant())) return array_add_array(std::move(current), std::move(*v));
  return array_add_value(std::move(current), std::move(operand));
}


Value one_element(Value v) {
  Array a;
  a.values.push_back(std::move(v));
  return Value(std::move(a));
}

}  // namespace change_ops
}  // namespace

Result<void> value_increment(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                             sql::Value operand) {
  using namespace sql;
  using namespace change_ops;
  Value current = TRY(value_get(target, frame.with_doc(nullptr), path));
  const auto* v_num = std::get_if<Number>(&operand.variant());
  if (const auto* c = std::get_if<Number>(&current.variant())) {
    if (v_num == nullptr) return {};
    return value_set(target, frame, path, Value(TRY(number_try_add(*c, *v_num))));
  }
  if (auto* c = std::get_if<Array>(&current.variant())) {
    return value_set(target, frame, path, Value(array_added(std::move(*c), std::move(operand))));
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
  using namespace sql;
  using namespace change_ops;
  Value current = TRY(value_get(target, frame.with_doc(nullptr), path));
  const auto* v_num = std::get_if<Number>(&operand.variant());
  if (const auto* c = std::get_if<Number>(&current.variant())) {
    if (v_num == nullptr) return {};
    return value_set(target, frame, path, Value(TRY(number_try_sub(*c, *v_num))));
  }
  if (auto* c = std::get_if<Array>(&current.variant())) {
    // One element of the current array goes for each element of the operand.
    Array left = [&] {
      if (auto* v = std::get_if<Array>(&operand.variant())) return array_sub_array(std::move(*c), std::move(*v));
      return array_sub_value(std::move(*c), std::move(operand));
    }();
    return value_set(target, frame, path, Value(std::move(left)));
  }
  if (is_none(current) && v_num != nullptr) {
    return value_set(target, frame, path, Value(TRY(number_try_sub(Number(std::int64_t{0}), *v_num))));
  }
  return {};
}

Result<void> value_extend(sql::Value& target, const dbs::Frame& frame, std::span<const sql::Part> path,
                          sql::Value operand) {
  using namespace sql;
  using namespace change_ops;
  Value current = TRY(value_get(target, frame.with_doc(nullptr), path));
  if (auto* c = std::get_if<Array>(&current.variant())) {
    return value_set(target, frame, path, Value(array_uniq(array_added(std::move(*c), std::move(operand)))));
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
