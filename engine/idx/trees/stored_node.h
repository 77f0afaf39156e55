// StoredNode: one node of an index tree as it travels between the key-value store, a node cache
// and the tree code: the node, its id, its storage key and the size of its stored value.
//
// A node type N is stored when it has `static Result<N> try_from_val(kvs::Val)` and
// `Result<kvs::Val> try_to_val()` (the TreeNodeCodec concept; it may bring the node into its
// stored form first, so it need not be const); only loading and write-back ask for them.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>

#include "engine/err/result.h"
#include "engine/key/kv.h"

namespace tolvane::idx {

using NodeId = std::uint64_t;

template <class N>
struct StoredNode {
  N node;
  NodeId id = 0;
  kvs::Key key;
  // The node's encoded size when it was last loaded; 0 for a node made in this transaction.
  std::uint32_t size = 0;

  bool operator==(const StoredNode&) const = default;
};

// Nodes in a cache are shared and never changed: every holder keeps one reference.
template <class N>
using SharedNode = std::shared_ptr<const StoredNode<N>>;

template <class N>
concept TreeNodeCodec = requires(N& node, kvs::Val val) {
  { N::try_from_val(std::move(val)) } -> std::same_as<Result<N>>;
  { node.try_to_val() } -> std::same_as<Result<kvs::Val>>;
};

}  // namespace tolvane::idx
