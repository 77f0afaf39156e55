/*
 * Converts whole lists between Value and plain element types, picks extreme elements by position
 * and tallies numbers. Both conversions out of Value run through each_as, which owns its input and
 * moves each payload out, so a failure part way drops what was already converted. The picks leave
 * the ordering to value_partial_cmp and differ only in how they treat a tie.
 */
#include "engine/sql/value_ops/list_conversions.h"

#include <fmt/format.h>

#include "engine/err/quoted_value.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {
namespace {

template <class T>
Result<std::vector<T>> each_as(std::vector<Value> values, std::string_view into) {
  std::vector<T> out;
  out.reserve(values.size());
  for (Value& v : values) {
    // The cast names the underlying variant so that get_if can deduce its alternatives; another
    // alternative gives null, not an exception.
    T* x = std::get_if<T>(&static_cast<Value::Variant&>(v));
    if (x == nullptr) return fail(err::TryFrom{err::quoted_value(display(v)), std::string(into)});
    out.push_back(std::move(*x));
  }
  return out;
}

}  // namespace

std::vector<Value> texts_to_strands(std::vector<std::string> texts) {
  std::vector<Value> out;
  out.reserve(texts.size());
  for (std::string& t : texts) out.emplace_back(Strand{std::move(t)});
  return out;
}

Result<std::vector<std::string>> values_to_strings(std::vector<Value> values) {
  std::vector<Strand> strands = TRY(each_as<Strand>(std::move(values), "String"));
  std::vector<std::string> out;
  out.reserve(strands.size());
  for (Strand& s : strands) out.push_back(std::move(s.value));
  return out;
}

Result<std::vector<Datetime>> values_to_datetimes(std::vector<Value> values) {
  return each_as<Datetime>(std::move(values), "Datetime");
}

EngineError wrong_argument(std::string_view function, std::size_t position, const EngineError& cause) {
  return err::InvalidArguments{std::string(function),
                               fmt::format("Argument {} was the wrong type. {}", position, cause.to_string())};
}

std::optional<std::size_t> min_pick(std::span<const Value> elements) {
  if (elements.empty()) return std::nullopt;
  std::size_t pick = 0;
  for (std::size_t i = 1; i < elements.size(); ++i) {
    // Only a strict greater moves the pick, so ties and unordered pairs keep the earlier position.
    // For 3, 1, 5, 2 it moves once, to position 1.
    if (value_partial_cmp(elements[pick], elements[i]) == std::partial_ordering::greater) pick = i;
  }
  return pick;
}

std::optional<std::size_t> max_pick(std::span<const Value> elements) {
  if (elements.empty()) return std::nullopt;
  std::size_t pick = 0;
  for (std::size_t i = 1; i < elements.size(); ++i) {
    // Anything but greater moves the pick, unordered pairs included, so for 1 and 1.0 the result
    // is position 1.
    if (value_partial_cmp(elements[pick], elements[i]) != std::partial_ordering::greater) pick = i;
  }
  return pick;
}

NumberCounts number_counts(std::span<const Number> numbers) {
  NumberCounts out;
  for (const Number& n : numbers) ++out[n];  // a new number starts at 0, then counts 1
  return out;
}

}  // namespace tolvane::sql
