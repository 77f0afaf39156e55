// BTreeNode: one node of an index B-tree over a key set K (TrieKeys or FSTKeys), as stored one
// per key-value record, and the two node-level steps of the tree: the split of a full internal
// node and the append that merges a right sibling into its left one.
//
// Stored form (integers little-endian):
//   node     := kind:u8 keys children?        kind 1 internal, 2 leaf
//   keys     := the key set's own segment (len:u64 then its bytes: a Snappy frame stream for
//               TrieKeys, the compiled transducer map for FSTKeys)
//   children := count:u64 id:u64*              internal only, in child order
// The reader takes the key segment before it looks at the kind, so a damaged segment reports
// the key set's failure, and a readable one under another kind "BTreeNode::try_from_val".
// A plain value; thread-compatible.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/trees/bkeys.h"
#include "engine/idx/trees/fst_keys.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/idx/trees/trie_keys.h"
#include "engine/key/kv.h"

namespace tolvane::idx {

template <class K>
struct BTreeNode {
  struct Internal {
    K keys;
    std::vector<NodeId> children;
    friend bool operator==(const Internal&, const Internal&) = default;
  };
  struct Leaf {
    K keys;
    friend bool operator==(const Leaf&, const Leaf&) = default;
  };

  // The two halves of a split internal node and the median that goes up.
  struct InternalSplit {
    BTreeNode left;
    BTreeNode right;
    KeyBytes median_key;
    std::uint64_t median_payload = 0;
  };

  std::variant<Internal, Leaf> shape;

  static BTreeNode leaf(K keys) { return BTreeNode{Leaf{std::move(keys)}}; }
  static BTreeNode internal(K keys, std::vector<NodeId> children) {
    return BTreeNode{Internal{std::move(keys), std::move(children)}};
  }

  bool is_internal() const { return std::holds_alternative<Internal>(shape); }
  K& keys() {
    return std::visit([](auto& s) -> K& { return s.keys; }, shape);
  }
  const K& keys() const {
    return std::visit([](const auto& s) -> const K& { return s.keys; }, shape);
  }
  // The child list of an internal node; null for a leaf.
  std::vector<NodeId>* children() {
    auto* in = std::get_if<Internal>(&shape);
    return in ? &in->children : nullptr;
  }
  const std::vector<NodeId>* children() const {
    const auto* in = std::get_if<Internal>(&shape);
    return in ? &in->children : nullptr;
  }

  // The heap bytes the node holds, where its key set tells its own.
  std::size_t memory_bytes() const
    requires requires(const K& k) { k.memory_bytes(); }
  {
    const std::vector<NodeId>* list = children();
    return sizeof(BTreeNode) + keys().memory_bytes() + (list != nullptr ? list->capacity() * sizeof(NodeId) : 0);
  }

  static Result<BTreeNode> try_from_val(kvs::Val val);
  // An FSTKeys set is compiled first (and stays compiled).
  Result<kvs::Val> try_to_val();

  // Splits a full internal node's keys at their median m; the left node keeps children 0..m.
  // A child list too short for the split is CorruptedIndex "BTreeNode::split_internal".
  static Result<InternalSplit> split_internal(K keys, std::vector<NodeId> children);

  // Merges `other` (the right sibling) and the separator between them into this node: other's
  // keys, then the separator, and for internal nodes other's children after this node's. Nodes
  // of different shapes are CorruptedIndex "BTree::append(1)" (this internal) or
  // "BTree::append(2)" (this a leaf), and this node is left as it was.
  Result<void> append(KeySpan key, std::uint64_t payload, BTreeNode other);

  friend bool operator==(const BTreeNode&, const BTreeNode&) = default;
};

extern template struct BTreeNode<TrieKeys>;
extern template struct BTreeNode<FSTKeys>;

using TrieNode = BTreeNode<TrieKeys>;
using FstNode = BTreeNode<FSTKeys>;

}  // namespace tolvane::idx
