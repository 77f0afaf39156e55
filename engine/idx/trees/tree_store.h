// TreeStore: the store through which an index tree (a B-tree of a full-text index, the M-tree of a
// vector index) reads and writes its nodes, each one value in the key-value store under the key
// tree_node_key(provider, id). StoredNode: a node as the store holds it.
//
// A store is opened for one transaction either to read or to write; only a writing store hands out
// new nodes. The node type N is the tree's own (one instance per node type). Plain values; a store
// is used by the one thread that runs its transaction.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/err/result.h"
#include "engine/key/index_key_names.h"

namespace tolvane::idx {

using NodeId = std::uint64_t;

template <class N>
struct StoredNode {
  N node;
  NodeId id = 0;
  key::Key key;
  // The node's encoded size when it was last stored; 0 for a node never stored.
  std::uint32_t size = 0;
};

enum class TreeStoreMode : std::uint8_t { Read, Write };

template <class N>
class TreeStore {
 public:
  TreeStore(TreeStoreMode mode, key::TreeNodeProvider provider) : mode_(mode), provider_(std::move(provider)) {}

  TreeStoreMode mode() const { return mode_; }
  const key::TreeNodeProvider& provider() const { return provider_; }

  // Wraps a freshly built node (the new sibling or root of a split) under its key. A store opened
  // for reading never splits, so asking it is a fault in the caller: Unreachable, and the node is
  // dropped unwritten.
  Result<StoredNode<N>> new_node(NodeId id, N node) const {
    if (mode_ == TreeStoreMode::Read) return fail(err::Unreachable{"TreeStore::new_node"});
    auto node_key = TRY(key::tree_node_key(provider_, id));
    return StoredNode<N>{std::move(node), id, std::move(node_key), 0};
  }

 private:
  TreeStoreMode mode_;
  key::TreeNodeProvider provider_;
};

}  // namespace tolvane::idx
