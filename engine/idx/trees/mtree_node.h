// MTreeNode: one node of the M-tree of a vector index, as stored one per key-value record: a
// leaf maps each object (a vector) to its distance to the parent object and the ids of the
// documents whose vector it is; an internal node maps each routing object to its child node,
// its distance to the parent object and its covering radius. Both maps are in vector order
// (vector_compare), the order in which a search visits them.
//
// Stored form (integers and floats little-endian; its kind byte runs the other way from the
// B-tree node's):
//   node     := kind:u8 count:u64 entry*           kind 1 leaf, 2 internal
//   leaf     := vector parent_dist:f64 doc_ids:(len:u64 DocIdBitmap)
//   internal := vector node:u64 parent_dist:f64 radius:f64
// (vectors as in engine/idx/trees/vector_codec.h). Another kind byte is CorruptedIndex
// "MTreeNode::try_from_val", and so is an object stored twice in one leaf. An internal node may
// hold equal routing objects side by side (each covers a subtree of its own, so neither may be
// dropped); they keep the order they were added or stored in. A plain value; the vectors are
// shared and never change.
#pragma once

#include <cstdint>
#include <variant>

#include "engine/err/result.h"
#include "engine/idx/trees/doc_id_bitmap.h"
#include "engine/idx/trees/mtree_entries.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/idx/trees/vector.h"
#include "engine/key/kv.h"

namespace tolvane::idx {

struct VectorHandleOrder {
  bool operator()(const VectorHandle& a, const VectorHandle& b) const { return vector_compare(*a, *b) < 0; }
};

struct RoutingProperties {
  NodeId node = 0;
  double parent_dist = 0;
  double radius = 0;
  friend bool operator==(const RoutingProperties&, const RoutingProperties&) = default;
};

struct ObjectProperties {
  double parent_dist = 0;
  DocIdBitmap docs;
  friend bool operator==(const ObjectProperties&, const ObjectProperties&) = default;
};

struct MTreeNode {
  // Arrays in vector order (mtree_entries.h): a removal searches and copies a node per level.
  using InternalMap = MTreeEntries<RoutingProperties, MTreeRepeats::Kept>;
  using LeafMap = MTreeEntries<ObjectProperties, MTreeRepeats::No>;
  struct Internal {
    InternalMap entries;
  };
  struct Leaf {
    LeafMap entries;
  };

  std::variant<Internal, Leaf> shape;

  bool is_leaf() const { return std::holds_alternative<Leaf>(shape); }
  bool is_internal() const { return !is_leaf(); }
  std::size_t len() const;
  // What the node holds in memory, about: its entries' array, each vector with its own
  // allocation (shared ones counted in full) and each document-id set.
  std::size_t memory_bytes() const;

  // The entries of the expected kind, taken out; the other kind is Unreachable "MTreeNode::lead"
  // (asked for a leaf) or "MTreeNode::internal".
  Result<LeafMap> leaf() &&;
  Result<InternalMap> internal() &&;
  // Takes over the entries of a node of the same kind: an object held by both leaves keeps this
  // node's parent distance and joins the two doc-id sets; routing entries are all kept. Another
  // kind is Unreachable "MTreeNode::merge" and leaves this node as it was.
  Result<void> merge(MTreeNode other);

  // A copy holding vectors of its own, none shared with this node: what outlives the statement
  // that decoded this node (the tree's decoded nodes) must not keep that statement's vectors.
  MTreeNode detached() const;

  static Result<MTreeNode> try_from_val(kvs::Val val);
  Result<kvs::Val> try_to_val() const;

  // Equal shapes holding equal vectors with equal properties, in the same order.
  friend bool operator==(const MTreeNode& a, const MTreeNode& b);
};

}  // namespace tolvane::idx
