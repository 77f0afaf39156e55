/*
 * Turns one record's column values into lists of contributions, then hands out one combination per
 * call of next(). The constructor does the splitting; next() copies the current element of each
 * column and moves one position on. An object serves a single walk and cannot be restarted.
 */
#include "engine/idx/value_combinations.h"

#include <algorithm>
#include <utility>

#include "engine/sql/ast/idiom.h"

namespace tolvane::idx {

ValueCombinations::ValueCombinations(std::vector<sql::Value> values, const sql::Idioms& cols) {
  // Values or column paths beyond the shorter of the two lists are left out.
  const std::size_t n = std::min(values.size(), cols.idioms.size());
  columns_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool flattened =
        !cols.idioms[i].parts.empty() && std::holds_alternative<sql::Part::Flatten>(cols.idioms[i].parts.back());
    auto* array = std::get_if<sql::Array>(&values[i].variant());
    if (array != nullptr && !flattened) {
      std::vector<sql::Value> elements = std::move(array->values);
      // The Null keeps the column non-empty, which next() relies on when it reads position 0.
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
  // Copied, not moved: a column that stays put gives the same element again in the next step.
  for (std::size_t i = 0; i < columns_.size(); ++i) out.push_back(columns_[i][position_[i]]);
  // One column moves per step: the first that has elements left. A column that reached its last
  // element stays there, so no position is ever rewound.
  more_ = false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (position_[i] + 1 < columns_[i].size()) {
      ++position_[i];
      more_ = true;
      break;
    }
  }
  return out;
}

}  // namespace tolvane::idx
