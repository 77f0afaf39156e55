// BTree: the ordered map from byte-string keys to u64 payloads under the full-text structures
// (document ids, document lengths, postings, terms) and the document ids of a vector index: a
// textbook top-down B-tree of minimum degree t whose nodes (BTreeNode over K, TrieKeys or
// FSTKeys) live one per record behind a TreeStore. A node is full at 2t - 1 keys; keys found in
// internal nodes carry payloads like those in leaves.
//
// - Insertion splits a full child (median m = len/2 goes up, the left half keeps the child's id)
//   before it descends into it, so it is one pass from the root down. A key that already carries
//   the payload changes no node (apply_sorted's alike).
// - Deletion is one pass too: before the pass enters a child with fewer than t keys, the child
//   borrows through the parent from its right sibling (the left one only for the last child) or
//   merges with it; a key in an internal node is replaced by its predecessor or successor, or
//   pushed down by a merge.
// Every node taken from a write store is handed back exactly once (changed or not) or removed,
// children before parents; nothing reaches the key-value store until the store's finish, so an
// abandoned operation writes nothing. Damaged nodes (a child list that does not fit the keys, a
// cycle) end the operation with CorruptedIndex naming it.
//
// - apply_sorted takes many changes in key order and leaves the keys as insert and delete_key one
//   by one would: a change whose leaf has room (an insert) or lies in the leaf's range (a
//   removal) goes straight into that leaf, while the leaf is in hand, so a run of keys falling
//   into one leaf costs one descent. A leaf its removals left short of keys is mended once, from
//   the leaf up, when the run leaves it: merged with a sibling, or refilled from it with as many
//   keys as even the two out. A root that one-by-one deletion left without keys over its one
//   child (as delete_key may) gives way to that child when a mend reaches it. An insert into a
//   full leaf first moves keys below it off the leaf's front into the left sibling, or keys above
//   it off the leaf's end into the right one, until that sibling holds three quarters of a full
//   node, and splits the leaf only where neither sibling has such room: runs adding documents at
//   the end of a term's keys leave leaves three quarters full, where median splits alone leave a
//   trail at t - 1 keys, each of which a later removal has to merge. So the tree it leaves may be
//   shaped otherwise than one-by-one calls leave it; insert and delete_key alone move one key a
//   borrow.
//
// A write's descent unpacks each inner node it passes (BKeys::unpack): the write store holds the
// node from then on, and a writer kept open across many records (a statement's) passes the same
// inner nodes again and again, each time finding its way in them by halving, not by walking the
// compiled map of a terms node from its start.
//
// The tree holds only its BState; its owner saves it and guards tree and store with one lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/trees/bkeys.h"
#include "engine/idx/trees/btree_node.h"
#include "engine/idx/trees/bstate.h"
#include "engine/idx/trees/btree_statistics.h"
#include "engine/idx/trees/stored_node.h"
#include "engine/idx/trees/tree_store.h"
#include "engine/kvs/transaction.h"

namespace tolvane::idx {

// What a split gives: the key that went up, the child's id (now the left half) and the new right half.
struct SplitResult {
  KeyBytes median_key;
  NodeId left_id = 0;
  NodeId right_id = 0;
  bool operator==(const SplitResult&) const = default;
};

// One change of apply_sorted: the key takes `payload`, or leaves the tree when it is none.
struct KeyChange {
  KeyBytes key;
  std::optional<std::uint64_t> payload;
};
// Fills in the next change of a run (reusing the key's room); false once the run is over.
using NextKeyChange = std::function<Result<bool>(KeyChange&)>;

template <class K>
class BTree {
 public:
  using Node = BTreeNode<K>;
  using Store = TreeStore<Node>;
  using Stored = StoredNode<Node>;

  // A tree over a stored or fresh state; it keeps the state's degree. Below 2 it is Internal
  // "Minimum degree should be >= 2".
  static Result<BTree> from_state(BState state);

  const BState& state() const { return state_; }
  std::uint64_t full_size() const { return full_size_; }

  // The payload of `key`, through a read store.
  Result<std::optional<std::uint64_t>> search(kvs::Transaction& tx, const Store& store, KeySpan key) const;
  // The same through a write store: its own version of a node where it holds one, else the
  // shared cached node; nothing is copied.
  Result<std::optional<std::uint64_t>> search_mut(kvs::Transaction& tx, Store& store, KeySpan key) const;

  // After it, `key` maps to `payload` (a present key keeps its place and takes the payload).
  Result<void> insert(kvs::Transaction& tx, Store& store, KeyBytes key, std::uint64_t payload);
  // The descent of insert from node `id`, which is not full.
  Result<void> insert_non_full(kvs::Transaction& tx, Store& store, NodeId id, KeyBytes key, std::uint64_t payload);
  // Splits the full `child`, the parent's child number `index`; hands back all three nodes.
  Result<SplitResult> split_child(Store& store, Stored parent, std::size_t index, Stored child);

  // Removes `key`; gives the payload it carried, or nothing when it was absent.
  Result<std::optional<std::uint64_t>> delete_key(kvs::Transaction& tx, Store& store, KeyBytes key);

  // Applies the changes `next` hands out, in strictly ascending key order. A failure leaves
  // the changes before it applied, as failing delete_key or insert calls would.
  Result<void> apply_sorted(kvs::Transaction& tx, Store& store, const NextKeyChange& next);

  // Joins the parent's children `index` and `index` + 1 with the separator between them into
  // the left one, which goes back changed; the right one is removed. Gives the left one's id.
  Result<NodeId> merge_nodes(Store& store, typename Node::Internal& parent, std::size_t index, Stored left,
                             Stored right);

  // Counts keys, depth, nodes and stored bytes, reading every node once through a read store,
  // and proves the tree sound on the way: every node but the root within t - 1 and 2t - 1 keys
  // (a root leaf holds one at least; an internal root without keys has one child, as one-by-one
  // deletion leaves it), keys ascending and each inner key between its children's, one child
  // more than keys, every leaf at one depth. A node met twice is CorruptedIndex
  // "BTree::gather_statistics"; any other fault the same, followed by the node and what is wrong.
  Result<BTreeStatistics> gather_statistics(kvs::Transaction& tx, const Store& store) const;

 private:
  struct Step {
    KeyBytes key;
    bool is_caller_key = false;
    NodeId id = 0;
  };
  struct Descent {
    bool node_changed = false;
    NodeId next = 0;
  };

  // A node above a leaf and the number of the child its descent took.
  struct PathStep {
    NodeId id = 0;
    std::size_t position = 0;
  };
  // A leaf taken out of the store, with the least key above it on its path (none: it is the last)
  // and the nodes above it from the root down.
  struct LeafRun {
    Stored leaf;
    std::optional<KeyBytes> upper;
    std::vector<PathStep> path;
  };

  explicit BTree(BState state) : state_(state), full_size_(2 * std::uint64_t{state.minimum_degree} - 1) {}

  bool has_spare(const Stored& node) const { return node.node.keys().len() >= state_.minimum_degree; }

  // The leaf whose key range holds `key`, taken out of the store; none when the tree is empty or
  // an inner node holds the key. Every node above it goes back unchanged.
  Result<std::optional<LeafRun>> take_leaf(kvs::Transaction& tx, Store& store, KeySpan key);
  // Whether `change` may go straight into the leaf: within its range, an insert leaving it within
  // a node's bounds (an insert into a full leaf, and the last key of a root leaf, take the ordinary road).
  bool fits_leaf(const LeafRun& run, const KeyChange& change) const;
  // Makes room in the run's full leaf for the insert `change` before the ordinary road would split
  // it: the left sibling takes keys below the change off the leaf's front through their separator,
  // else the right sibling keys above it off the leaf's end (the run's upper bound moving down to
  // the new separator), each until it holds three quarters of a full node. False, nothing changed,
  // for any other change, a leaf without a sibling that has such room, or no keys on its side (a
  // sibling with no keys on its side to take is not read).
  Result<bool> make_room(kvs::Transaction& tx, Store& store, LeafRun& run, const KeyChange& change);
  // Hands back a run's leaf, which its removals may have left below t - 1 keys: from it up its
  // path, a node short of keys merges with a sibling where both fit one node, else borrows from it
  // (a leaf as many keys as even the two out), until a node holds enough or the root is reached;
  // a root left without keys gives way to its one child, and a leaf emptied so that it becomes
  // the root leaves the tree empty.
  Result<void> settle_leaf(kvs::Transaction& tx, Store& store, LeafRun run, bool changed);

  Result<Step> delete_from_internal(kvs::Transaction& tx, Store& store, typename Node::Internal& node, KeySpan key);
  Result<Descent> delete_descend(kvs::Transaction& tx, Store& store, typename Node::Internal& node, KeySpan key);
  Result<KeyEntry> find_highest(kvs::Transaction& tx, Store& store, Stored node);
  Result<KeyEntry> find_lowest(kvs::Transaction& tx, Store& store, Stored node);
  Result<void> delete_adjust_successor(Store& store, typename Node::Internal& node, std::size_t index, Stored child,
                                       Stored right);
  Result<void> delete_adjust_predecessor(Store& store, typename Node::Internal& node, std::size_t index, Stored left,
                                         Stored child);
  // One key of a leaf sibling through the separator at `index` into the leaf `child`, all nodes kept in hand.
  Result<void> rotate_from_right(typename Node::Internal& node, std::size_t index, Stored& child, Stored& right);
  Result<void> rotate_from_left(typename Node::Internal& node, std::size_t index, Stored& left, Stored& child);

  BState state_;
  std::uint64_t full_size_;
  bool in_sorted_run_ = false;  // a delete_key of apply_sorted: leaf borrows take more than one key
};

extern template class BTree<TrieKeys>;
extern template class BTree<FSTKeys>;

}  // namespace tolvane::idx
