// load_tree_node: reads one node of an index tree from the key-value store and decodes it. It
// makes one attempt and remembers nothing: caching the node is the caller's business.
// load_shared_tree_node: the same through a tree's DecodedNodes, which spares the decoding of
// bytes decoded (or encoded) before.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/err/result.h"
#include "engine/idx/trees/decoded_nodes.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/key/index_key_names.h"
#include "engine/kvs/transaction.h"

namespace tolvane::idx {

// A missing record is CorruptedIndex "TreeStore::load"; read and decoding errors pass unchanged.
template <TreeNodeCodec N>
Result<StoredNode<N>> load_tree_node(const key::TreeNodeProvider& keys, kvs::Transaction& tx, NodeId id) {
  auto node_key = TRY(key::tree_node_key(keys, id));
  auto val = TRY(tx.get(node_key));
  if (!val) return fail(err::CorruptedIndex{"TreeStore::load"});
  // Only the low 32 bits of the length are kept as the node's size.
  const auto size = static_cast<std::uint32_t>(val->size());
  auto node = TRY(N::try_from_val(std::move(*val)));
  return StoredNode<N>{std::move(node), id, std::move(node_key), size};
}

// The same as a shared node, taken from `decoded` when it holds the node of the very bytes stored,
// else decoded and handed to `decoded` (when there is one).
template <TreeNodeCodec N>
Result<SharedNode<N>> load_shared_tree_node(const key::TreeNodeProvider& keys, kvs::Transaction& tx, NodeId id,
                                            DecodedNodes<N>* decoded) {
  if (decoded == nullptr) return std::make_shared<const StoredNode<N>>(TRY(load_tree_node<N>(keys, tx, id)));
  auto node_key = TRY(key::tree_node_key(keys, id));
  auto val = TRY(tx.get(node_key));
  if (!val) return fail(err::CorruptedIndex{"TreeStore::load"});
  if (SharedNode<N> kept = decoded->find(node_key, *val)) return kept;
  const auto size = static_cast<std::uint32_t>(val->size());
  kvs::Val bytes = *val;
  auto node = TRY(N::try_from_val(std::move(*val)));
  auto shared = std::make_shared<const StoredNode<N>>(StoredNode<N>{std::move(node), id, node_key, size});
  decoded->remember(node_key, bytes, shared);
  return shared;
}

}  // namespace tolvane::idx
