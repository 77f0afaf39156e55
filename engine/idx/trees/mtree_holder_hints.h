// MTreeHolderHints: where a writer of an M-tree last saw each document's objects, so that a
// removal checks one path from the root instead of searching every ball that holds its object.
// The balls of a tree overlap more as it grows, so that search reads more nodes per removal the
// larger the tree: a statement removing many records would cost the square of them.
//
// A hint is never trusted: the path it gives (a leaf, then each node's parent up to the root) is
// used only where each node still holds the next, the first is the root and the leaf still holds
// the document under the object; else the removal searches as without hints and notes what it
// reads. Every leaf the search reads gives hints for all its documents, and once such searches have
// read about as many nodes as the tree has, one walk over every node notes them all: a statement
// removing many records reads each node about once more than it must, a single removal no more.
// Splits and merges note where they move entries. Nodes are never renumbered (ids are not reused), so hints stay right across a
// write-out; those a split or merge moved fail their check and are found again.
//
// What the hints hold is bounded by a cap in bytes its owner sets (0, the default: none kept);
// past it they are let go together. They are taken from the first removal on: a writer that only
// adds (a rebuild) keeps none. One owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <boost/unordered/unordered_flat_map.hpp>

#include "engine/idx/trees/mtree_node.h"
#include "engine/idx/trees/stored_node.h"

namespace tolvane::idx {

class MTreeHolderHints {
 public:
  void set_cap(std::size_t bytes);
  std::size_t cap() const { return cap_; }
  // Whether removals started under a cap, from which on the tree's changes are noted.
  bool active() const { return cap_ > 0 && started_; }
  void start() { started_ = cap_ > 0; }

  // Every document of `leaf` (node `id`) lies there; `child` hangs below `parent`; the entries
  // of `node` (node `id`) lie there, of either kind.
  void saw_leaf(NodeId id, const MTreeNode::Leaf& leaf);
  void saw_child(NodeId child, NodeId parent);
  void saw_node(NodeId id, const MTreeNode& node);

  // Nodes read by searches that the hints did not spare, since the hints were last let go; and
  // whether every node was noted since then.
  std::uint64_t searched() const { return searched_; }
  void add_searched(std::uint64_t nodes) { searched_ += nodes; }
  bool walked() const { return walked_; }
  void set_walked() { walked_ = true; }

  std::optional<NodeId> leaf_of(std::uint64_t doc) const;
  std::optional<NodeId> parent_of(NodeId node) const;

  std::size_t bytes() const;
  void clear();

 private:
  // Lets all hints go once they pass the cap.
  void within_cap();

  // Open addressing: a slot of two ids and a byte beside it, about 25 bytes a document.
  boost::unordered_flat_map<std::uint64_t, NodeId> leaves_;
  boost::unordered_flat_map<NodeId, NodeId> parents_;
  std::size_t cap_ = 0;
  bool started_ = false;
  std::uint64_t searched_ = 0;
  bool walked_ = false;
};

}  // namespace tolvane::idx
