// The array built-ins that GROUP BY folds with: first, last, distinct, flatten and group. Each
// takes exactly one array ("Expected 1 argument.", then "Argument 1 was the wrong type. Expected
// a array but found ...").
#include <cstddef>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"
#include "engine/sql/value_ops/array_uniq.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::fnc {
namespace {

Result<sql::Array> one_array(std::string_view name, Args& args) {
  TRY(expect_args(name, args, 1));
  return array_arg(name, 1, std::move(args.front()));
}

sql::Array distinct_of(sql::Array array) { return sql::array_uniq(std::move(array)); }

sql::Array flatten_of(sql::Array array) {
  sql::Value flat = sql::value_flatten(sql::Value(std::move(array)));
  return std::move(std::get<sql::Array>(flat.variant()));
}

}  // namespace

// array::first(array): a copy of the first element; NONE for an empty array.
Result<sql::Value> array_first(std::string_view name, Args args) {
  sql::Array a = TRY(one_array(name, args));
  if (a.values.empty()) return sql::Value();
  return std::move(a.values.front());
}

// array::last(array): a copy of the last element; NONE for an empty array.
Result<sql::Value> array_last(std::string_view name, Args args) {
  sql::Array a = TRY(one_array(name, args));
  if (a.values.empty()) return sql::Value();
  return std::move(a.values.back());
}

// array::distinct(array): the array without repeats, first occurrences kept in their order.
Result<sql::Value> array_distinct(std::string_view name, Args args) {
  return sql::Value(distinct_of(TRY(one_array(name, args))));
}

// array::flatten(array): one level: element arrays are spliced in, deeper arrays stay arrays.
Result<sql::Value> array_flatten(std::string_view name, Args args) {
  return sql::Value(flatten_of(TRY(one_array(name, args))));
}

// array::group(array): flatten one level, then drop repeats.
Result<sql::Value> array_group(std::string_view name, Args args) {
  return sql::Value(distinct_of(flatten_of(TRY(one_array(name, args)))));
}

}  // namespace tolvane::fnc
