// The argument checks of the built-in functions: the count first, then each argument from the
// first to the last, converted to what its position takes. A wrong count is InvalidArguments with
// the count message ("Expected 1 argument."); the first refused argument is InvalidArguments
// "Argument <n> was the wrong type. " followed by the refusal's text ("Expected a array but found
// 'x'"). Every error names the function as it was called.
//
// Conversions here are strict: a text is never read as a number, and an array of numbers must
// hold Number values only (a refused element is named with the kind "array<number>").
//
// Pure functions over the values handed in; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc {

// InvalidArguments naming `name` with `message`.
EngineError invalid_arguments(std::string_view name, std::string_view message);
// The output limit of the text built-ins that can grow their result (concat, join, repeat,
// replace of a text): 1 MiB.
inline constexpr std::uint64_t kTextOutputLimit = std::uint64_t{1} << 20;
// InvalidArguments naming `name` with "Output must not exceed " + `limit` + " bytes."; by default
// the text built-ins' limit, else the value budget (engine/cnf/value_budget.h) that a result
// measured before it is built (a join, a replacement by a regular expression) would pass.
EngineError output_too_large(std::string_view name, std::uint64_t limit = kTextOutputLimit);
// The count message of a shape with `required` of `total` parameters ("Expected 1 argument.",
// "Expected 0 or 1 arguments.", "Expected 1, 2, or 3 arguments.").
std::string arity_message(std::size_t required, std::size_t total);
// "Argument <position> was the wrong type. " followed by the refusal's text, naming `name`.
EngineError wrong_type(std::string_view name, std::size_t position, const EngineError& refusal);

// Exactly `count` arguments, else the count message.
Result<void> expect_args(std::string_view name, const std::vector<sql::Value>& args, std::size_t count);
// None or one argument: the argument when there is one; "Expected 0 or 1 arguments." for more.
Result<std::optional<sql::Value>> optional_arg(std::string_view name, std::vector<sql::Value> args);

// One argument at `position` (from 1), each refusal wrapped as the wrong-type message.
Result<sql::Array> array_arg(std::string_view name, std::size_t position, sql::Value value);
Result<std::vector<sql::Number>> numbers_arg(std::string_view name, std::size_t position, sql::Value value);
Result<std::vector<sql::Datetime>> datetimes_arg(std::string_view name, std::size_t position, sql::Value value);
Result<sql::Number> number_arg(std::string_view name, std::size_t position, sql::Value value);
// An Int; a Float without fraction, saturated to the 64-bit range; an integral Decimal that fits.
Result<std::int64_t> integer_arg(std::string_view name, std::size_t position, sql::Value value);

}  // namespace tolvane::fnc
