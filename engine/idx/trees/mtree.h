// MTree: the metric tree of a vector index, over the nodes of its TreeStore. Leaves map objects
// (vectors) to the doc ids that carry them; internal nodes map routing objects to the child they
// cover with a covering radius: no object below the child lies farther from the routing object.
//
// - insert: the object goes down to the nearest routing object at each level and joins an equal
//   object of the leaf it reaches, else enters it; radii grow on the way back, a node of more
//   than `capacity` entries splits around its two farthest objects (the nearer half of the entries
//   to the first, by a stable sort, stays in the node; the rest move to a new node), and a split
//   root grows a new root. An insert reads and writes the nodes of its path and those it splits,
//   never searching the other balls that hold the object: so an equal object may also be stored
//   in another leaf (a tree stored by an earlier build holds each object once). A search ranks
//   doc ids by distance, each once, and a delete visits every ball that holds the object, so
//   neither tells the two apart.
// - delete_object: takes a doc id from an object (the object goes with its last id), following
//   the children whose ball holds the object: every one (EveryBall), or, nearest first, until the
//   doc id is taken (FirstHolder: one insertion of an object under a doc id leaves it in one leaf,
//   so a removal for each insertion finds each); a node left below `minimum` (half the capacity,
//   rounded up) moves into its nearest sibling, or, when both would not fit in one node, the two
//   are pooled and split again. An internal root left with one child gives way to it. The nodes
//   it reads and leaves unchanged go back to the store unheld: a removal holds what it changes.
//   A removal of one holder first finds the holder's path through read-only views (the path its
//   hints give where it still holds, mtree_holder_hints.h, else the search above), then takes
//   only that path's nodes for change: the balls of a large tree overlap, and a search that took
//   every node it passed would copy them all.
// - knn: best-first search from the root by lower bound, into KnnCandidates.
//
// Every radius and bound that reaches past one distance (a routing entry's radius over the
// radii below it, a subtree's nearest possible object) comes from BallBounds, so a distance
// that breaks the triangle inequality (the cosine) still finds every object it holds.
//
// Node writes wait in the store until its owner finishes it; a failure leaves the caller to drop
// the store. Radii stored in routing entries only grow, except where a split or merge rebuilds an
// entry. Distances that every pair of a node shares (all 0.0) still split it: the first two
// objects are promoted. One owner at a time; a read-only search may share it.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/trees/ball_bounds.h"
#include "engine/idx/trees/knn_candidates.h"
#include "engine/idx/trees/mtree_holder_hints.h"
#include "engine/idx/trees/mtree_node.h"
#include "engine/idx/trees/mtree_state.h"
#include "engine/idx/trees/tree_store.h"
#include "engine/idx/trees/vector.h"
#include "engine/kvs/transaction.h"

namespace tolvane::idx {

using MTreeStore = TreeStore<MTreeNode>;

// The two routing entries a split hands to the level above: o1 for the node's own id, o2 for the
// new node; both with parent distance 0.0 for the caller to set.
struct SplitOutcome {
  VectorHandle o1;
  RoutingProperties e1;
  VectorHandle o2;
  RoutingProperties e2;
};

class MTree {
 public:
  MTree(MState state, Distance distance)
      : state_(state),
        distance_(distance),
        bounds_(distance),
        minimum_(static_cast<std::uint16_t>((state.capacity + 1) / 2)) {}

  const MState& state() const { return state_; }
  MState& state() { return state_; }
  const Distance& distance() const { return distance_; }
  std::uint16_t minimum() const { return minimum_; }

  Result<void> insert(kvs::Transaction& tx, MTreeStore& store, const VectorHandle& object, std::uint64_t doc);
  enum class DeleteReach : std::uint8_t { EveryBall, FirstHolder };
  // Whether the doc id was held by the object.
  Result<bool> delete_object(kvs::Transaction& tx, MTreeStore& store, const VectorHandle& object, std::uint64_t doc,
                             DeleteReach reach = DeleteReach::EveryBall);
  // The doc ids nearest to `query` (store opened for reading), see KnnCandidates.
  Result<std::vector<std::uint64_t>> knn(kvs::Transaction& tx, const MTreeStore& store, const VectorHandle& query,
                                         std::uint64_t k) const;
  // The same search, each doc id with its distance.
  Result<std::vector<RankedDoc>> knn_ranked(kvs::Transaction& tx, const MTreeStore& store, const VectorHandle& query,
                                            std::uint64_t k) const;

  // Splits a node of at least two entries into itself and a new node (taking the next node id);
  // both go back to the store marked updated.
  Result<SplitOutcome> split_full_node(MTreeStore& store, StoredNode<MTreeNode> node);

  Result<double> distance_between(const VectorHandle& a, const VectorHandle& b) const;
  // Where removals look first for the leaf holding a document (mtree_holder_hints.h).
  MTreeHolderHints& hints() { return hints_; }
  const MTreeHolderHints& hints() const { return hints_; }

 private:
  struct Joined {};
  struct NewRadius {
    double radius = 0;
  };
  struct Split {
    SplitOutcome outcome;
  };
  using InsertOutcome = std::variant<Joined, NewRadius, Split>;

  struct NotFound {};
  struct DocRemoved {};
  struct RadiusChanged {
    double radius = 0;
  };
  struct Underfull {
    StoredNode<MTreeNode> node;
    bool updated = false;
  };
  using DeleteOutcome = std::variant<NotFound, DocRemoved, RadiusChanged, Underfull>;
  struct Deleting {
    const VectorHandle& object;
    std::uint64_t doc;
    DeleteReach reach;
    // The holder's path from the root (FirstHolder): only its nodes are read for change.
    const std::vector<NodeId>* path = nullptr;
  };

  Result<InsertOutcome> insert_below(kvs::Transaction& tx, MTreeStore& store, StoredNode<MTreeNode> node,
                                     const VectorHandle& parent, const VectorHandle& object, std::uint64_t doc,
                                     unsigned depth);
  Result<InsertOutcome> insert_in_leaf(MTreeStore& store, StoredNode<MTreeNode> node, const VectorHandle& parent,
                                       const VectorHandle& object, std::uint64_t doc);
  Result<InsertOutcome> insert_in_internal(kvs::Transaction& tx, MTreeStore& store, StoredNode<MTreeNode> node,
                                           const VectorHandle& parent, const VectorHandle& object, std::uint64_t doc,
                                           unsigned depth);
  Result<DeleteOutcome> delete_below(kvs::Transaction& tx, MTreeStore& store, StoredNode<MTreeNode> node,
                                     const VectorHandle& parent, const Deleting& deleting, bool& removed,
                                     unsigned depth);
  Result<DeleteOutcome> delete_in_leaf(MTreeStore& store, StoredNode<MTreeNode> node, const VectorHandle& parent,
                                       const Deleting& deleting, bool& removed);
  Result<DeleteOutcome> delete_in_internal(kvs::Transaction& tx, MTreeStore& store, StoredNode<MTreeNode> node,
                                           const VectorHandle& parent, const Deleting& deleting, bool& removed,
                                           unsigned depth);
  // A node read for change goes back held when changed, else unheld (TreeStore::give_back_unchanged).
  static Result<void> give_back(MTreeStore& store, StoredNode<MTreeNode> node, bool updated);
  // True when it changed `entries` (the child was merged or redistributed).
  Result<bool> repair_underfull_child(kvs::Transaction& tx, MTreeStore& store, NodeId holder,
                                      MTreeNode::InternalMap& entries,
                                      const VectorHandle& parent, StoredNode<MTreeNode> child, bool child_updated,
                                      MTreeNode::InternalMap::iterator child_entry);
  Result<void> merge_into_sibling(MTreeStore& store, MTreeNode::InternalMap& entries,
                                  MTreeNode::InternalMap::iterator child_entry, StoredNode<MTreeNode> child,
                                  MTreeNode::InternalMap::iterator sibling_entry, StoredNode<MTreeNode> sibling);
  Result<void> redistribute_with_sibling(MTreeStore& store, NodeId holder, MTreeNode::InternalMap& entries,
                                         const VectorHandle& parent,
                                         MTreeNode::InternalMap::iterator child_entry, StoredNode<MTreeNode> child,
                                         MTreeNode::InternalMap::iterator sibling_entry,
                                         StoredNode<MTreeNode> sibling);
  // The nodes from the root down to a leaf holding `doc` under `object` (none where no leaf holds
  // it), read through views: the hinted path where it still holds, else the removal's search.
  Result<std::vector<NodeId>> holder_path(kvs::Transaction& tx, const MTreeStore& store, const VectorHandle& object,
                                          std::uint64_t doc);
  // Notes every node of the tree in the hints (a walk through views).
  Result<void> note_every_node(kvs::Transaction& tx, const MTreeStore& store);
  Result<std::optional<std::vector<NodeId>>> hinted_path(kvs::Transaction& tx, const MTreeStore& store,
                                                         const VectorHandle& object, std::uint64_t doc) const;
  double internal_covering_radius(const MTreeNode::InternalMap& entries) const;
  Result<void> make_root(MTreeStore& store, MTreeNode node);

  MState state_;
  Distance distance_;
  BallBounds bounds_;
  std::uint16_t minimum_;
  MTreeHolderHints hints_;
};

}  // namespace tolvane::idx
