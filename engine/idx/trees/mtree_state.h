// MState: the state record of one M-tree: its node capacity, its root (none while the tree is
// empty), the id the next node takes (ids are never reused) and its generation, the number of
// index writes that changed nodes, which selects the node cache.
//
// Stored form (the stored-record encoding, integers variable-width):
//   02 capacity root:(00 | 01 id) next_node_id generation
// Revision 1 has no generation and reads as generation 0; other revisions are refused, as is a
// capacity or revision above 65535. Bytes after the last field are ignored. A plain value.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/err/result.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/key/kv.h"

namespace tolvane::idx {

struct MState {
  std::uint16_t capacity = 0;
  std::optional<NodeId> root;
  NodeId next_node_id = 0;
  std::uint64_t generation = 0;

  // An empty tree; a capacity below 2 could never split a node (Internal).
  static Result<MState> fresh(std::uint16_t capacity);
  static Result<MState> try_from_val(kvs::ValRef val);
  Result<kvs::Val> try_to_val() const;

  friend bool operator==(const MState&, const MState&) = default;
};

}  // namespace tolvane::idx
