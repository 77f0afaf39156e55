#include "engine/sql/value_ops/array_uniq.h"

#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {

Array array_uniq(Array array) {
  // The set holds positions, so each value is hashed and compared where it lies.
  struct UniqAt {
    const std::vector<Value>* values;
    ValueHash hash;
    std::size_t operator()(std::size_t i) const { return hash((*values)[i]); }
  };
  struct UniqSame {
    const std::vector<Value>* values;
    bool operator()(std::size_t a, std::size_t b) const { return value_eq((*values)[a], (*values)[b]); }
  };
  const std::vector<Value>& values = array.values;
  std::unordered_set<std::size_t, UniqAt, UniqSame> seen(values.size(), UniqAt{&values, {}}, UniqSame{&values});
  // Decide first, move after: the set compares against the kept elements in place.
  std::vector<bool> keep(values.size());
  bool any_dropped = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    keep[i] = seen.insert(i).second;
    any_dropped = any_dropped || !keep[i];
  }
  if (!any_dropped) return array;
  Array out;
  out.values.reserve(seen.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (keep[i]) out.values.push_back(std::move(array.values[i]));
  }
  return out;
}

}  // namespace tolvane::sql
