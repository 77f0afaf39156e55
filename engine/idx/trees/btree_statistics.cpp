#include "engine/idx/trees/btree_statistics.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tolvane::idx {

sql::Value BTreeStatistics::to_value() const {
  auto as_int = [](std::uint64_t n) {
    // The counts of a real tree are far below the signed range; clamp rather than wrap.
    const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(n, INT64_MAX));
    return sql::Value(sql::Number{clamped});
  };
  sql::Object object;
  object.entries.emplace("keys_count", as_int(keys_count));
  object.entries.emplace("max_depth", as_int(max_depth));
  object.entries.emplace("nodes_count", as_int(nodes_count));
  object.entries.emplace("total_size", as_int(total_size));
  return sql::Value(std::move(object));
}

}  // namespace tolvane::idx
