// BTreeStatistics: the shape of one index B-tree as ANALYZE INDEX reports it, gathered by
// BTree::gather_statistics (engine/idx/trees/btree.h), and its value form.
#pragma once

#include <cstdint>

#include "engine/sql/value/value.h"

namespace tolvane::idx {

struct BTreeStatistics {
  std::uint64_t keys_count = 0;
  std::uint32_t max_depth = 0;  // the root is depth 1; 0 for an empty tree
  std::uint32_t nodes_count = 0;
  std::uint64_t total_size = 0;  // bytes of the nodes' stored values as loaded

  // { keys_count, max_depth, nodes_count, total_size }, each an integer.
  sql::Value to_value() const;

  friend bool operator==(const BTreeStatistics&, const BTreeStatistics&) = default;
};

}  // namespace tolvane::idx
