/*
 * Picks by direction which strict answer of the value ordering puts a value first; reversing an
 * ascending result instead would turn equal values around.
 */
#include "engine/sql/value/sort.h"

#include "engine/sql/value/value.h"
#include "engine/sql/value_ops/compare.h"

namespace tolvane::sql {

void sort_values(std::vector<Value>& values, bool ascending) {
  if (ascending) {
    stable_sort_by(values, [](const Value& a, const Value& b) {
      return value_partial_cmp(a, b) == std::partial_ordering::less;
    });
  } else {
    stable_sort_by(values, [](const Value& a, const Value& b) {
      return value_partial_cmp(a, b) == std::partial_ordering::greater;
    });
  }
}

}  // namespace tolvane::sql
