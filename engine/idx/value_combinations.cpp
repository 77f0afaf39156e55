#include "engine/idx/value_combinations.h"

#include <utility>

#include "engine/sql/ast/idiom.h"

namespace tolvane::idx {

ValueCombinations::ValueCombinations(std::vector<sql::Value> values, const sql::Idioms& cols) {
  columns_.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool flattened = i < cols.idioms.size() && !cols.idioms[i].parts.empty() &&
                           std::holds_alternative<sql::Part::Flatten>(cols.idioms[i].parts.back());
    auto* array = std::get_if<sql::Array>(&values[i].variant());
    if (array != nullptr && !flattened) {
      std::vector<sql::Value> elements = std::move(array->values);
      if (elements.empty()) elements.emplace_back(sql::Value::Null{});
      columns_.push_back(std::move(elements));
    } else {
      std::vector<sql::Value> single;
      single.push_back(std::move(values[i]));
      columns_.push_back(std::move(single));
    }
  }
  position_.assign(columns_.size(), 0);
}

std::optional<std::vector<sql::Value>> ValueCombinations::next() {
  if (!more_) return std::nullopt;
  std::vector<sql::Value> out;
  out.reserve(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) out.push_back(columns_[i][position_[i]]);
  // Odometer step: the last column turns fastest; when the first one wraps, the walk is over.
  more_ = false;
  for (std::size_t i = columns_.size(); i-- > 0;) {
    if (++position_[i] < columns_[i].size()) {
      more_ = true;
      break;
    }
    position_[i] = 0;
  }
  return out;
}

}  // namespace tolvane::idx
