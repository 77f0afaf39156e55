#include "engine/fnc/args.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/sql/value/error_payloads.h"
#include "engine/sql/value_ops/list_conversions.h"

namespace tolvane::fnc {
namespace {

constexpr std::string_view kCountMessages[] = {"Expected no arguments.", "Expected 1 argument.",
                                               "Expected 2 arguments.", "Expected 3 arguments."};

std::unexpected<EngineError> refuse(std::string_view name, std::size_t position, sql::Value from,
                                    std::string into) {
  return fail(sql::wrong_argument(name, position, EngineError(err::CoerceTo{std::move(from), std::move(into)})));
}

// The elements of an array argument, each of which must be a `T`; a refused element is named
// with the kind "array<kind>", a value that is no array with "array".
template <class T>
Result<std::vector<T>> array_of(std::string_view name, std::size_t position, sql::Value value,
                                std::string_view kind) {
  auto* array = std::get_if<sql::Array>(&value.variant());
  if (array == nullptr) return refuse(name, position, std::move(value), "array");
  std::vector<T> out;
  out.reserve(array->values.size());
  for (sql::Value& element : array->values) {
    auto* item = std::get_if<T>(&element.variant());
    if (item == nullptr) return refuse(name, position, std::move(element), "array<" + std::string(kind) + ">");
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace

EngineError invalid_arguments(std::string_view name, std::string_view message) {
  return err::InvalidArguments{std::string(name), std::string(message)};
}

Result<void> expect_args(std::string_view name, const std::vector<sql::Value>& args, std::size_t count) {
  if (args.size() == count) return {};
  return fail(invalid_arguments(name, count < std::size(kCountMessages) ? kCountMessages[count] : "Expected 3 arguments."));
}

Result<std::optional<sql::Value>> optional_arg(std::string_view name, std::vector<sql::Value> args) {
  if (args.size() > 1) return fail(invalid_arguments(name, "Expected 0 or 1 arguments."));
  if (args.empty()) return std::optional<sql::Value>();
  return std::optional<sql::Value>(std::move(args.front()));
}

Result<sql::Array> array_arg(std::string_view name, std::size_t position, sql::Value value) {
  if (auto* array = std::get_if<sql::Array>(&value.variant())) return std::move(*array);
  return refuse(name, position, std::move(value), "array");
}

Result<std::vector<sql::Number>> numbers_arg(std::string_view name, std::size_t position, sql::Value value) {
  return array_of<sql::Number>(name, position, std::move(value), "number");
}

Result<std::vector<sql::Datetime>> datetimes_arg(std::string_view name, std::size_t position, sql::Value value) {
  return array_of<sql::Datetime>(name, position, std::move(value), "datetime");
}

Result<sql::Number> number_arg(std::string_view name, std::size_t position, sql::Value value) {
  if (auto* n = std::get_if<sql::Number>(&value.variant())) return std::move(*n);
  return refuse(name, position, std::move(value), "number");
}

Result<std::int64_t> integer_arg(std::string_view name, std::size_t position, sql::Value value) {
  if (const auto* n = std::get_if<sql::Number>(&value.variant())) {
    if (const auto* i = std::get_if<std::int64_t>(&*n)) return *i;
    if (const auto* f = std::get_if<double>(&*n)) {
      // NaN and the infinities leave a fraction that is not zero (or NaN), so they are refused.
      if (*f - std::trunc(*f) == 0.0) {
        constexpr double kTop = 9223372036854775808.0;  // 2^63
        if (*f >= kTop) return std::numeric_limits<std::int64_t>::max();
        if (*f < -kTop) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*f);
      }
    }
    if (const auto* d = std::get_if<sql::Decimal>(&*n); d != nullptr && d->is_integer()) {
      if (auto i = d->to_i64()) return *i;
    }
  }
  return refuse(name, position, std::move(value), "i64");
}

Result<std::uint64_t> unsigned_arg(std::string_view name, std::size_t position, sql::Value value) {
  if (const auto* n = std::get_if<sql::Number>(&value.variant())) {
    if (const auto* i = std::get_if<std::int64_t>(&*n)) return static_cast<std::uint64_t>(*i);
    if (const auto* f = std::get_if<double>(&*n)) {
      if (*f - std::trunc(*f) == 0.0) {
        constexpr double kTop = 18446744073709551616.0;  // 2^64
        if (*f >= kTop) return std::numeric_limits<std::uint64_t>::max();
        if (*f <= 0.0) return std::uint64_t{0};
        return static_cast<std::uint64_t>(*f);
      }
    }
    if (const auto* d = std::get_if<sql::Decimal>(&*n); d != nullptr && d->is_integer()) {
      if (auto u = d->to_u64()) return *u;
    }
  }
  return refuse(name, position, std::move(value), "u64");
}

}  // namespace tolvane::fnc
