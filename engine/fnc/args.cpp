/*
 * Builds the argument errors of the built-ins and checks single arguments. The typed helpers go
 * through positioned, where the kind's take converts or refuses the value and a refusal gains the
 * function name and position. None of them looks at the argument count, so a caller checks that
 * before taking an element out of its list.
 */
#include "engine/fnc/args.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/fnc/arg_kinds.h"
#include "engine/sql/value_ops/list_conversions.h"

namespace tolvane::fnc {
namespace {

// Kind appears only in the return type and the body, so it cannot be deduced and each caller names
// it.
template <class Kind>
Result<typename Kind::type> positioned(std::string_view name, std::size_t position, sql::Value value) {
  Result<typename Kind::type> got = Kind::take(std::move(value));
  if (!got) return fail(wrong_type(name, position, got.error()));
  return got;
}

}  // namespace

// Copies both views into owned strings, so the error may outlive the caller's buffers.
EngineError invalid_arguments(std::string_view name, std::string_view message) {
  return err::InvalidArguments{std::string(name), std::string(message)};
}

EngineError output_too_large(std::string_view name, std::uint64_t limit) {
  return invalid_arguments(name, fmt::format("Output must not exceed {} bytes.", limit));
}

// Needs required <= total, because the difference below is unsigned.
std::string arity_message(std::size_t required, std::size_t total) {
  if (required == total) {
    if (total == 0) return "Expected no arguments.";
    if (total == 1) return "Expected 1 argument.";
    return fmt::format("Expected {} arguments.", total);
  }
  if (total - required == 1) return fmt::format("Expected {} or {} arguments.", required, total);
  std::string out = "Expected ";
  // For 0 and 3 the loop adds "0, 1, 2, " and the return closes with "or 3 arguments."
  for (std::size_t n = required; n < total; ++n) out += fmt::format("{}, ", n);
  return out + fmt::format("or {} arguments.", total);
}

EngineError wrong_type(std::string_view name, std::size_t position, const EngineError& refusal) {
  return sql::wrong_argument(name, position, refusal);
}

Result<void> expect_args(std::string_view name, const std::vector<sql::Value>& args, std::size_t count) {
  if (args.size() == count) return {};
  return fail(invalid_arguments(name, arity_message(count, count)));
}

Result<std::optional<sql::Value>> optional_arg(std::string_view name, std::vector<sql::Value> args) {
  if (args.size() > 1) return fail(invalid_arguments(name, arity_message(0, 1)));
  // An empty optional means no argument was passed; an explicit NONE comes back as a filled one.
  if (args.empty()) return std::optional<sql::Value>();
  return std::optional<sql::Value>(std::move(args.front()));
}

Result<sql::Array> array_arg(std::string_view name, std::size_t position, sql::Value value) {
  return positioned<arg::Array>(name, position, std::move(value));
}

// One refused element refuses the whole array, and the position reported is the array's own.
Result<std::vector<sql::Number>> numbers_arg(std::string_view name, std::size_t position, sql::Value value) {
  return positioned<arg::Numbers>(name, position, std::move(value));
}

Result<std::vector<sql::Datetime>> datetimes_arg(std::string_view name, std::size_t position, sql::Value value) {
  return positioned<arg::Datetimes>(name, position, std::move(value));
}

Result<sql::Number> number_arg(std::string_view name, std::size_t position, sql::Value value) {
  return positioned<arg::Num>(name, position, std::move(value));
}

Result<std::int64_t> integer_arg(std::string_view name, std::size_t position, sql::Value value) {
  return positioned<arg::Integer>(name, position, std::move(value));
}


}  // namespace tolvane::fnc
