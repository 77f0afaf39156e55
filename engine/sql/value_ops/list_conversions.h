// Element-by-element list conversions of the built-in functions' argument checks: each keeps the
// order of its input and stops at the first element that fails, returning nothing in part.
//
//   texts_to_strands     texts -> Strand values
//   values_to_strings    Strand values -> texts; another value: TryFrom "String"
//   values_to_datetimes  Datetime values -> datetimes; another value: TryFrom "Datetime"
//   variadic_arguments   one conversion per argument; the first failure is InvalidArguments
//                        "Argument <n> was the wrong type. <the conversion's error text>"
//   min_pick / max_pick  the position of the smallest / largest element by the value order;
//                        among equal or unordered values min keeps the earliest, max the latest
//   number_counts        how often each number occurs; 1 and 1.0 count as one number
//   permission_per_action  one (action, permission) pair per action named by a FOR rule, each
//                        with its own copy of the permission
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/ast/permission.h"
#include "engine/sql/value/number.h"
#include "engine/sql/value/value.h"

namespace tolvane::sql {

std::vector<Value> texts_to_strands(std::vector<std::string> texts);
Result<std::vector<std::string>> values_to_strings(std::vector<Value> values);
Result<std::vector<Datetime>> values_to_datetimes(std::vector<Value> values);

// `convert(Value) -> Result<T>` for each argument in order; positions count from 1.
template <class T, class Convert>
Result<std::vector<T>> variadic_arguments(std::string_view function, std::vector<Value> args, Convert&& convert);

std::optional<std::size_t> min_pick(std::span<const Value> elements);  // nothing for no elements
std::optional<std::size_t> max_pick(std::span<const Value> elements);

struct NumberLess {
  bool operator()(const Number& a, const Number& b) const { return number_cmp(a, b) < 0; }
};
using NumberCounts = std::map<Number, std::uint32_t, NumberLess>;
NumberCounts number_counts(std::span<const Number> numbers);

// In the order the actions are written; a Specific permission's condition is copied for each.
template <class Action>
std::vector<std::pair<Action, Permission>> permission_per_action(std::span<const Action> actions,
                                                                 const Permission& permission) {
  std::vector<std::pair<Action, Permission>> out;
  out.reserve(actions.size());
  for (const Action& action : actions) out.emplace_back(action, permission);
  return out;
}

// The InvalidArguments of a wrong argument at `position` (from 1).
EngineError wrong_argument(std::string_view function, std::size_t position, const EngineError& cause);

template <class T, class Convert>
Result<std::vector<T>> variadic_arguments(std::string_view function, std::vector<Value> args, Convert&& convert) {
  std::vector<T> out;
  out.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    Result<T> one = convert(std::move(args[i]));
    if (!one) return fail(wrong_argument(function, i + 1, one.error()));
    out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace tolvane::sql
