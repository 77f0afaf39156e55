/*
 * Keeps two hash maps, document to leaf and node to parent, from which a caller builds a path by
 * asking leaf_of once and then parent_of step by step. The saw_ methods fill them only while hints
 * are active, overwrite what was noted before, and check the cap after adding. A lookup that finds
 * nothing gives nullopt.
 */
#include "engine/idx/trees/mtree_holder_hints.h"

namespace tolvane::idx {

void MTreeHolderHints::set_cap(std::size_t cap) {
  cap_ = cap;
  // Raising the cap again does not resume the noting by itself: start() has to be called anew.
  if (cap_ == 0) started_ = false;
  within_cap();
}

void MTreeHolderHints::within_cap() {
  if (bytes() > cap_) clear();
}

void MTreeHolderHints::saw_leaf(NodeId id, const MTreeNode::Leaf& leaf) {
  if (!active()) return;
  for (const auto& entry : leaf.entries) entry.second.docs.for_each([&](std::uint64_t doc) { leaves_[doc] = id; });
  within_cap();
}

void MTreeHolderHints::saw_child(NodeId child, NodeId parent) {
  if (!active()) return;
  parents_[child] = parent;
  within_cap();
}

void MTreeHolderHints::saw_node(NodeId id, const MTreeNode& node) {
  if (!active()) return;
  if (const auto* leaf = std::get_if<MTreeNode::Leaf>(&node.shape)) return saw_leaf(id, *leaf);
  for (const auto& entry : std::get<MTreeNode::Internal>(node.shape).entries) parents_[entry.second.node] = id;
  within_cap();
}

std::optional<NodeId> MTreeHolderHints::leaf_of(std::uint64_t doc) const {
  const auto found = leaves_.find(doc);
  if (found == leaves_.end()) return std::nullopt;
  return found->second;
}

std::optional<NodeId> MTreeHolderHints::parent_of(NodeId node) const {
  const auto found = parents_.find(node);
  if (found == parents_.end()) return std::nullopt;
  return found->second;
}

std::size_t MTreeHolderHints::bytes() const {
  // Slots are counted, filled or not: with 8-byte ids a slot takes 17 bytes, so 30 slots count as
  // 510.
  constexpr std::size_t kSlot = sizeof(std::pair<std::uint64_t, NodeId>) + 1;
  return (leaves_.bucket_count() + parents_.bucket_count()) * kSlot;
}

void MTreeHolderHints::clear() {
  leaves_ = {};
  parents_ = {};
  searched_ = 0;
  walked_ = false;
}

}  // namespace tolvane::idx
