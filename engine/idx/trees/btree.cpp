/*
 * Keeps an ordered map from byte keys to 64-bit payloads as a B-tree whose nodes live in a store
 * passed to each call; the tree itself carries the degree, the root and the next node id. Writers
 * take a node with get_node_mut and hand it back with set_node or remove_node. Single inserts
 * split full nodes on the way down and single deletes refill minimal ones, so neither has to climb
 * back. apply_sorted works leaf by leaf, through take_leaf, make_room and settle_leaf, and falls
 * back to those single operations when a change cannot be made in the held leaf.
 */
#include "engine/idx/trees/btree.h"

#include <algorithm>
#include <compare>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "engine/err/engine_error.h"

namespace tolvane::idx {

namespace {

// No sound tree is this deep (degree 2 holds 2^64 keys in 64 levels); a deeper walk means the
// child ids of damaged nodes form a cycle.
constexpr int kBTreeMaxDepth = 128;

// Turns a child position that a damaged node cannot serve into an error instead of a read past the
// end. The operation text goes into the error, so a caller passes its own name.
Result<NodeId> btree_child_at(const std::vector<NodeId>& children, std::size_t position, const char* operation) {
  if (position >= children.size()) return fail(err::CorruptedIndex{operation});
  return children[position];
}

// Compares byte by byte, and a key that is a prefix of another sorts first: {1} is below {1, 0}.
// Separators and range bounds are compared with this, so the key maps must keep the same order.
std::strong_ordering btree_key_order(KeySpan a, KeySpan b) {
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

// Marks the calls made for apply_sorted while it lives, and unmarks them on every way out, a
// throw included.
struct SortedRun {
  explicit SortedRun(bool& flag) : flag_(flag) { flag_ = true; }
  // The flag is cleared, not put back to an earlier value, so one mark must not be opened inside
  // another on the same flag.
  ~SortedRun() { flag_ = false; }
  // A copy would clear the flag when it died, while the first mark was still alive.
  SortedRun(const SortedRun&) = delete;
  SortedRun& operator=(const SortedRun&) = delete;
  bool& flag_;
};

}  // namespace

template <class K>
Result<BTree<K>> BTree<K>::from_state(BState state) {
  // BState is a plain struct that can be filled without fresh, so the degree is checked again
  // here. The code computes minimum_degree - 1 as the least key count: degree 1 would allow nodes
  // without keys, and degree 0 would wrap around to a huge number.
  if (state.minimum_degree < 2) return fail(err::Internal{"Minimum degree should be >= 2"});
  return BTree(state);
}

// Walks from the root towards a leaf and stops at the first node that holds the key. An empty tree
// never enters the loop; a leaf without the key ends it with no payload.
template <class K>
Result<std::optional<std::uint64_t>> BTree<K>::search(kvs::Transaction& tx, const Store& store, KeySpan key) const {
  std::optional<NodeId> next = state_.root;
  for (int depth = 0; next; ++depth) {
    if (depth == kBTreeMaxDepth) return fail(err::CorruptedIndex{"BTree::search"});
    const SharedNode<Node> node = TRY(store.get_node(tx, *next));
    const Node& n = node->node;
    // Inner nodes carry payloads of their own and a key is stored once in the whole tree, so a hit
    // above the leaves is the final answer.
    if (auto payload = n.keys().get(key)) return payload;
    const auto* children = n.children();
    if (!children) return std::nullopt;
    // The child position is the count of keys below the one sought: with keys 10 and 20, looking
    // for 15 gives position 1, the child between them.
    next = TRY(btree_child_at(*children, n.keys().child_position(key), "BTree::search"));
  }
  return std::nullopt;
}

// The same walk as search for a store open to writing: it reads through view_node, and hands no
// node back because it takes none with get_node_mut. A change to the descent rule belongs in both.
template <class K>
Result<std::optional<std::uint64_t>> BTree<K>::search_mut(kvs::Transaction& tx, Store& store, KeySpan key) const {
  std::optional<NodeId> next = state_.root;
  for (int depth = 0; next; ++depth) {
    if (depth == kBTreeMaxDepth) return fail(err::CorruptedIndex{"BTree::search_mut"});
    const SharedNode<Node> node = TRY(store.view_node(tx, *next));
    const Node& n = node->node;
    if (auto payload = n.keys().get(key)) return payload;
    const auto* children = n.children();
    if (!children) return std::nullopt;
    next = TRY(btree_child_at(*children, n.keys().child_position(key), "BTree::search_mut"));
  }
  return std::nullopt;
}

// Handles the two cases that change the root, then leaves the rest to insert_non_full. That method
// splits a full child from its parent, and the root has no parent, so a full root must be split
// here first.
template <class K>
Result<void> BTree<K>::insert(kvs::Transaction& tx, Store& store, KeyBytes key, std::uint64_t payload) {
  if (!state_.root) {
    // Ids come from a counter that only moves forward, so the id of a removed node is not handed
    // out again by this tree. The root is set last, once the store has taken the leaf.
    const NodeId id = state_.next_node_id++;
    K keys;
    keys.insert(key, payload);
    Stored leaf = TRY(store.new_node(id, Node::leaf(std::move(keys))));
    TRY(store.set_node(std::move(leaf), true));
    state_.root = id;
    return {};
  }
  Stored root = TRY(store.get_node_mut(tx, *state_.root));
  if (root.node.keys().len() == full_size_) {
    const NodeId new_root_id = state_.next_node_id++;
    // The new root starts with no key and the old root as its single child. split_child then gives
    // it the median and a second child, which leaves it with one key and two children. This is
    // where the tree gains a level.
    Stored new_root = TRY(store.new_node(new_root_id, Node::internal(K{}, {root.id})));
    state_.root = new_root_id;
    TRY(split_child(store, std::move(new_root), 0, std::move(root)));
    return insert_non_full(tx, store, new_root_id, std::move(key), payload);
  }
  const NodeId root_id = root.id;
  // Handed back before the descent, because insert_non_full takes the same id from the store
  // again.
  TRY(store.set_node(std::move(root), false));
  return insert_non_full(tx, store, root_id, std::move(key), payload);
}

// Goes down in a loop under one rule: the node at current is not full. A full child is split
// before it is entered, so a parent has room for the median that comes up and no split has to
// travel back to the root.
template <class K>
Result<void> BTree<K>::insert_non_full(kvs::Transaction& tx, Store& store, NodeId id, KeyBytes key,
                                       std::uint64_t payload) {
  NodeId current = id;
  for (int depth = 0;; ++depth) {
    if (depth == kBTreeMaxDepth) return fail(err::CorruptedIndex{"BTree::insert_non_full"});
    Stored node = TRY(store.get_node_mut(tx, current));
    K& keys = node.node.keys();
    // Both cases end the walk. A key found in an inner node gets its new payload there; carried on
    // to a leaf, it would be stored twice.
    if (!node.node.is_internal() || keys.get(key)) {
      // A key that already carried the payload leaves its node as stored: nothing to write.
      const bool changed = keys.insert(key, payload) != payload;
      return store.set_node(std::move(node), changed);
    }
    // The store holds the node from here on, changed or not, and this writer's next descents pass
    // it again: unpacked once, each of them halves its keys instead of walking a compiled map.
    keys.unpack();
    const std::size_t position = keys.child_position(key);
    const NodeId child_id = TRY(btree_child_at(*node.node.children(), position, "BTree::insert_non_full"));
    // Parent and child are held together here because a split changes both. When there is no
    // split, both go back to the store and the next pass takes the child afresh.
    Stored child = TRY(store.get_node_mut(tx, child_id));
    if (child.node.keys().len() == full_size_) {
      const SplitResult split = TRY(split_child(store, std::move(node), position, std::move(child)));
      // If a child with keys 10, 20, 30 splits at 20, then 25 goes on in the right half and 15 in
      // the left. Both nodes were given away to split_child, so the walk continues by id alone.
      const auto order = btree_key_order(key, split.median_key);
      // A key equal to the median is the separator that just moved up: the next pass finds it in
      // this node and replaces its payload there.
      if (order > 0) {
        current = split.right_id;
      } else if (order < 0) {
        current = split.left_id;
      }
    } else {
      TRY(store.set_node(std::move(node), false));
      TRY(store.set_node(std::move(child), false));
      current = child_id;
    }
  }
}

// Cuts a full child into left half, median and right half and stores all three changed nodes. The
// left half keeps the child's id, so the parent's link to it stays right and only the right half
// needs a new one. With parent keys [40] and children [1, 2], splitting node 2 at 60 under new id
// 9 gives keys [40, 60] and children [1, 2, 9]. The parent must have room for one more key.
template <class K>
Result<SplitResult> BTree<K>::split_child(Store& store, Stored parent, std::size_t index, Stored child) {
  std::vector<NodeId>* parent_children = parent.node.children();
  if (!parent_children || index >= parent_children->size()) return fail(err::CorruptedIndex{"BTree::split_child"});
  Node left;
  Node right;
  KeyBytes median_key;
  std::uint64_t median_payload = 0;
  // Either branch moves the keys out of the child; after this only its id may still be read.
  if (auto* in = std::get_if<typename Node::Internal>(&child.node.shape)) {
    auto split = TRY(Node::split_internal(std::move(in->keys), std::move(in->children)));
    left = std::move(split.left);
    right = std::move(split.right);
    median_key = std::move(split.median_key);
    median_payload = split.median_payload;
  } else {
    KeySplit<K> split = TRY(std::move(child.node.keys()).split_keys());
    left = Node::leaf(std::move(split.left));
    right = Node::leaf(std::move(split.right));
    median_key = std::move(split.median_key);
    median_payload = split.median_payload;
  }
  const NodeId right_id = state_.next_node_id++;
  parent.node.keys().insert(median_key, median_payload);
  // The right half goes directly behind the child it came from. This matches the median's place
  // among the parent's keys and keeps one child more than keys.
  parent_children->insert(parent_children->begin() + static_cast<std::ptrdiff_t>(index) + 1, right_id);
  const NodeId left_id = child.id;
  Stored left_stored = TRY(store.new_node(left_id, std::move(left)));
  TRY(store.set_node(std::move(left_stored), true));
  Stored right_stored = TRY(store.new_node(right_id, std::move(right)));
  TRY(store.set_node(std::move(right_stored), true));
  TRY(store.set_node(std::move(parent), true));
  // The median's key goes back to the caller, which needs it to choose the half to go on in.
  return SplitResult{std::move(median_key), left_id, right_id};
}

// Finds the leaf whose range covers the key and returns it still taken from the store, with the
// range's upper bound and the path to it. The caller must pass it to settle_leaf. No leaf comes
// back when the tree is empty or an inner node holds the key. No lower bound is kept, because the
// keys that follow in a sorted run only rise. With root key 50 and below it keys 20 and 40, key 30
// ends in a leaf bounded by 40.
template <class K>
Result<std::optional<typename BTree<K>::LeafRun>> BTree<K>::take_leaf(kvs::Transaction& tx, Store& store,
                                                                      KeySpan key) {
  if (!state_.root) return std::nullopt;
  std::optional<KeyBytes> upper;
  std::vector<PathStep> path;
  NodeId current = *state_.root;
  for (int depth = 0;; ++depth) {
    if (depth == kBTreeMaxDepth) return fail(err::CorruptedIndex{"BTree::take_leaf"});
    Stored node = TRY(store.get_node_mut(tx, current));
    const std::vector<NodeId>* children = node.node.children();
    if (!children) return LeafRun{std::move(node), std::move(upper), std::move(path)};
    K& keys = node.node.keys();
    keys.unpack();  // as in insert_non_full
    const std::size_t position = keys.child_position(key);
    // The key at the child position is the first one not below the key sought, so comparing this
    // one alone shows whether the node holds it. For a key above all others there is none, and the
    // bound from the level above stays in force.
    std::optional<KeyBytes> separator = keys.key_at(position);
    const bool held_here = separator && btree_key_order(*separator, key) == 0;
    // The child id is read while the node is still here, since children points into it and the
    // next line gives it away. A failed lookup is raised only after the node is back in the store.
    Result<NodeId> child = btree_child_at(*children, position, "BTree::take_leaf");
    TRY(store.set_node(std::move(node), false));
    if (held_here) return std::nullopt;
    // Each level's separator above the key is below the one before it: the last one bounds the leaf.
    if (separator) upper = std::move(separator);
    // Steps are pushed from the root down, so the last one is the leaf's parent. settle_leaf
    // climbs from that end.
    path.push_back(PathStep{current, position});
    current = TRY(std::move(child));
  }
}

// Says whether a change can be made in the held leaf alone. It checks only the upper end of the
// range, so it relies on changes arriving in rising key order.
template <class K>
bool BTree<K>::fits_leaf(const LeafRun& run, const KeyChange& change) const {
  // A key equal to the bound is refused too: it is the separator and lives in an inner node.
  if (run.upper && btree_key_order(change.key, *run.upper) >= 0) return false;
  const K& keys = run.leaf.node.keys();
  // A full leaf still accepts a new payload for a key it already has, since its key count stays
  // the same.
  if (change.payload) return keys.len() < full_size_ || keys.get(change.key).has_value();
  // A leaf below the root is mended by settle_leaf however few keys the run leaves it; the root
  // leaf is removed by the ordinary road when its last key goes.
  const bool is_root = state_.root == run.leaf.id;
  // A root leaf with a single key refuses a removal even if it does not hold the key; delete_key
  // then sorts that out.
  return !is_root || keys.len() > 1;
}

// Hands the leaf back and mends the tree above it. While the node in hand has fewer than t - 1
// keys, it merges with a sibling or borrows from it. A merge costs the parent a key, so the parent
// becomes the node in hand and is tested in turn. The climb stops at the first node with enough
// keys or at the root, which may be short.
template <class K>
Result<void> BTree<K>::settle_leaf(kvs::Transaction& tx, Store& store, LeafRun run, bool changed) {
  Stored node = std::move(run.leaf);
  const std::size_t least = state_.minimum_degree - 1;
  for (std::size_t level = run.path.size(); level > 0 && node.node.keys().len() < least; --level) {
    const PathStep& step = run.path[level - 1];
    Stored parent = TRY(store.get_node_mut(tx, step.id));
    auto* internal = std::get_if<typename Node::Internal>(&parent.node.shape);
    // The path was noted when the leaf was taken. Checking that the step still leads to this node
    // keeps a wrong link from mending the wrong pair.
    if (!internal || step.position >= internal->children.size() || internal->children[step.position] != node.id) {
      return fail(err::CorruptedIndex{"BTree::settle_leaf"});
    }
    if (internal->children.size() == 1) {
      // A root whose last key went into a merge of one-by-one deletion keeps its single child
      // until the next pass through it: this one. The short node becomes the root.
      if (state_.root != parent.id || !internal->keys.is_empty()) return fail(err::CorruptedIndex{"BTree::settle_leaf"});
      TRY(store.remove_node(parent.id, std::move(parent.key)));
      state_.root = node.id;
      break;
    }
    // The sibling on the right, the left one only for the last child, as delete_key takes them.
    const bool last = step.position + 1 == internal->children.size();
    // index names the separator between the pair, which is also the position of its left node. Of
    // three children, the last at position 2 pairs with position 1 and gives index 1; the first at
    // position 0 pairs with position 1 and gives index 0.
    const std::size_t index = last ? step.position - 1 : step.position;
    Stored sibling = TRY(store.get_node_mut(tx, internal->children[last ? index : index + 1]));
    Stored left = last ? std::move(sibling) : std::move(node);
    Stored right = last ? std::move(node) : std::move(sibling);
    // A merge also brings down the separator, so the sum must stay below the full size. With a
    // degree of 100 and a full size of 199, leaves of 40 and 120 keys merge into 161. With 40 and
    // 170 the sum is too large, so 65 keys move and both end at 105.
    if (left.node.keys().len() + right.node.keys().len() < full_size_) {
      TRY(merge_nodes(store, *internal, index, std::move(left), std::move(right)));
    } else {
      // The mark lets a leaf borrow many keys at once. A run can leave it many keys short, and a
      // borrow of one key would not bring it back to t - 1.
      const SortedRun sorted(in_sorted_run_);
      TRY(last ? delete_adjust_predecessor(store, *internal, index, std::move(left), std::move(right))
               : delete_adjust_successor(store, *internal, index, std::move(left), std::move(right)));
    }
    // The helpers store the two siblings but not the parent. It is carried on as changed and is
    // stored by the next turn or after the loop.
    node = std::move(parent);
    changed = true;
  }
  if (state_.root == node.id && node.node.keys().is_empty()) {
    const std::vector<NodeId>* children = node.node.children();
    // The root gave its last key to a merge below it: the tree is one level lower. Or a leaf the
    // run emptied became the root above: the tree is empty.
    if (children && children->size() != 1) return fail(err::CorruptedIndex{"BTree::settle_leaf"});
    const std::optional<NodeId> child = children ? std::optional<NodeId>(children->front()) : std::nullopt;
    // The emptied root is removed instead of stored, and its only child, if it has one, takes
    // over.
    TRY(store.remove_node(node.id, std::move(node.key)));
    state_.root = child;
    return {};
  }
  return store.set_node(std::move(node), changed);
}

// Tries to spare a split by moving keys from a full leaf into a sibling, the left one first. It
// returns true only if keys moved; the leaf then stays in the caller's hand and must be stored as
// changed. A removal, a root leaf, a key outside the range or a leaf that already fits gives false
// with nothing touched.
template <class K>
Result<bool> BTree<K>::make_room(kvs::Transaction& tx, Store& store, LeafRun& run, const KeyChange& change) {
  if (!change.payload || run.path.empty()) return false;
  if (run.upper && btree_key_order(change.key, *run.upper) >= 0) return false;
  K& keys = run.leaf.node.keys();
  if (keys.len() < full_size_ || keys.get(change.key)) return false;
  // This splits the leaf's keys into those that may go left and those that may go right, so the
  // change still belongs to this leaf afterwards. With keys 10, 20, 30, 40 and a change at 25,
  // only 10 and 20 may go left. If both go, 20 becomes the separator, still below 25.
  const std::size_t below = keys.child_position(change.key);  // the leaf's keys below the change
  const PathStep& step = run.path.back();
  Stored parent = TRY(store.get_node_mut(tx, step.id));
  auto* internal = std::get_if<typename Node::Internal>(&parent.node.shape);
  if (!internal || step.position >= internal->children.size() || internal->children[step.position] != run.leaf.id) {
    return fail(err::CorruptedIndex{"BTree::make_room"});
  }
  const std::size_t least = state_.minimum_degree - 1;
  // A sibling is filled to three quarters at most, so it keeps room for inserts of its own. With a
  // degree of 100 and a full size of 199 the limit is 149: a sibling holding 120 takes at most 29
  // keys.
  const std::size_t fill = std::max(least, full_size_ * 3 / 4);
  // How many keys a sibling holding `held` takes, of the `movable` ones on its side of the change.
  const auto takes = [&](std::size_t held, std::size_t movable) {
    // The last term keeps the giving leaf at t - 1 keys or more. A sibling already at the limit
    // takes none, and the test before the subtraction keeps the unsigned difference from wrapping.
    return held < fill ? std::min({fill - held, movable, keys.len() - least}) : std::size_t{0};
  };
  // A sibling is read only when keys on its side of the change could go to it: an append at the
  // leaf's end (a term's next documents) leaves the right one unread.
  if (step.position > 0 && below > 0) {
    Stored left = TRY(store.get_node_mut(tx, internal->children[step.position - 1]));
    // The rotations below move keys and no child ids, so both nodes must be leaves.
    if (left.node.is_internal()) return fail(err::CorruptedIndex{"BTree::make_room"});
    const std::size_t moves = takes(left.node.keys().len(), below);
    // The count is fixed before the loop because each rotation changes both key counts. The call
    // names its nodes by place: the sibling is the one on the left that gains, the held leaf the
    // one on the right that gives.
    for (std::size_t i = 0; i < moves; ++i) TRY(rotate_from_right(*internal, step.position - 1, left, run.leaf));
    TRY(store.set_node(std::move(left), moves > 0));
    if (moves > 0) {
      TRY(store.set_node(std::move(parent), true));
      return true;
    }
  }
  if (step.position + 1 < internal->children.size() && below < keys.len()) {
    Stored right = TRY(store.get_node_mut(tx, internal->children[step.position + 1]));
    if (right.node.is_internal()) return fail(err::CorruptedIndex{"BTree::make_room"});
    const std::size_t moves = takes(right.node.keys().len(), keys.len() - below);
    for (std::size_t i = 0; i < moves; ++i) TRY(rotate_from_left(*internal, step.position, run.leaf, right));
    TRY(store.set_node(std::move(right), moves > 0));
    if (moves > 0) {
      // The leaf's range now ends at the separator its last keys left behind them.
      std::optional<KeyBytes> separator = internal->keys.key_at(step.position);
      if (!separator) return fail(err::CorruptedIndex{"BTree::make_room"});
      run.upper = std::move(separator);
      TRY(store.set_node(std::move(parent), true));
      return true;
    }
  }
  // Reached when neither sibling took a key. The parent goes back unchanged, and the caller falls
  // back to an ordinary insert with its split.
  TRY(store.set_node(std::move(parent), false));
  return false;
}

// Pulls changes from next, which must deliver them in rising key order, and makes as many as it
// can in one held leaf before settling it. A change without a payload is a removal. Each outer
// pass either makes at least one change in a leaf or sends the one in hand through insert or
// delete_key, so the run moves forward.
template <class K>
Result<void> BTree<K>::apply_sorted(kvs::Transaction& tx, Store& store, const NextKeyChange& next) {
  KeyChange change;
  bool more = TRY(next(change));
  while (more) {
    std::optional<LeafRun> run = TRY(take_leaf(tx, store, change.key));
    bool applied = false;
    bool changed = false;
    // Holds the outcome of the last call instead of returning it at once: when next or make_room
    // fails, the held leaf must still go back through settle_leaf before the error is passed on.
    Result<bool> following = true;
    while (run) {
      if (!fits_leaf(*run, change)) {
        Result<bool> room = make_room(tx, store, *run, change);
        if (!room) {
          following = std::move(room);
          break;
        }
        if (*room) changed = true;
        // If this is not the leaf's first change, applied is already true and following still says
        // there is more. The refused change stays in hand, and the outer loop looks up a leaf for
        // it.
        if (!*room || !fits_leaf(*run, change)) break;
      }
      K& keys = run->leaf.node.keys();
      if (change.payload) {
        // insert gives back the payload it replaced, or none for a new key. Either one differs
        // from the change's payload unless the same value was already there, so a rewrite of equal
        // values leaves the leaf unmarked.
        if (keys.insert(change.key, *change.payload) != change.payload) changed = true;
      } else if (keys.remove(change.key)) {
        changed = true;
      }
      applied = true;
      following = next(change);
      if (!following || !*following) break;
    }
    // The leaf must be back before the next take_leaf, insert or delete_key, since those take
    // nodes of the same tree and rely on its key counts.
    if (run) TRY(settle_leaf(tx, store, std::move(*run), changed));
    if (!following) return fail(std::move(following).error());
    if (applied) {
      more = *following;
      continue;
    }
    // The change in hand needs the tree above its leaf: a split, a merge or a borrow, a key of an
    // inner node, or the first leaf.
    if (change.payload) {
      TRY(insert(tx, store, change.key, *change.payload));
    } else {
      // Covers this one delete_key, so that a borrow it makes fills the leaf for the removals
      // likely to follow.
      const SortedRun sorted(in_sorted_run_);
      (void)TRY(delete_key(tx, store, change.key));
    }
    more = TRY(next(change));
  }
  return {};
}

// Removes a key in one walk down and returns its payload, or none if it was absent. Each step
// names a key and the node to look in. When an inner node holds the key, a neighbour key takes its
// place and the next steps remove that neighbour from below. is_caller_key is then false, so the
// neighbour's payload is not reported as the deleted one.
template <class K>
Result<std::optional<std::uint64_t>> BTree<K>::delete_key(kvs::Transaction& tx, Store& store, KeyBytes key) {
  if (!state_.root) return std::nullopt;
  std::optional<Step> pending = Step{std::move(key), true, *state_.root};
  std::optional<std::uint64_t> deleted;
  for (int steps = 0; pending; ++steps) {
    if (steps == 2 * kBTreeMaxDepth) return fail(err::CorruptedIndex{"BTree::delete"});
    Step step = std::move(*pending);
    pending.reset();
    Stored node = TRY(store.get_node_mut(tx, step.id));
    K& keys = node.node.keys();
    auto* internal = std::get_if<typename Node::Internal>(&node.node.shape);
    if (!internal) {
      // The key is nowhere in the tree. No further step is pending, so the loop ends, but borrows
      // and merges made on the way down stay.
      if (!keys.get(step.key)) {
        TRY(store.set_node(std::move(node), false));
        continue;
      }
      const std::optional<std::uint64_t> payload = keys.remove(step.key);
      if (step.is_caller_key) deleted = payload;
      if (!keys.is_empty()) {
        TRY(store.set_node(std::move(node), true));
      } else {
        // delete_descend gives a child a key to spare before it is entered, so in a sound tree
        // only a root leaf runs empty here. Dropping the root id makes the tree empty.
        const NodeId id = node.id;
        TRY(store.remove_node(id, std::move(node.key)));
        if (state_.root == id) state_.root.reset();
      }
      continue;
    }
    if (const std::optional<std::uint64_t> payload = keys.get(step.key)) {
      if (step.is_caller_key) deleted = payload;
      pending = TRY(delete_from_internal(tx, store, *internal, step.key));
      // Handed back even when its last key went into a merge: a later pass removes it.
      TRY(store.set_node(std::move(node), true));
      continue;
    }
    const Descent descent = TRY(delete_descend(tx, store, *internal, step.key));
    // keys refers to the node held here, which delete_descend has just changed in place, so this
    // sees a merge's effect at once.
    if (keys.is_empty()) {
      // The root lost its last key to a merge below it: the tree is one level lower.
      if (state_.root && *state_.root != node.id) return fail(err::Unreachable{"BTree::delete"});
      TRY(store.remove_node(node.id, std::move(node.key)));
      // With no keys left, the node has a single child, the one the descent goes on to, so that
      // child becomes the root.
      state_.root = descent.next;
    } else {
      TRY(store.set_node(std::move(node), descent.node_changed));
    }
    pending = Step{std::move(step.key), step.is_caller_key, descent.next};
  }
  return deleted;
}

// Takes a key out of an inner node, which must hold it, and returns the removal still to be done
// below. The key is replaced by the highest key of the left subtree or the lowest of the right
// one, whichever side can spare a key; otherwise both children merge around it. The caller stores
// the node itself.
template <class K>
Result<typename BTree<K>::Step> BTree<K>::delete_from_internal(kvs::Transaction& tx, Store& store,
                                                               typename Node::Internal& node, KeySpan key) {
  const std::size_t position = node.keys.child_position(key);
  const NodeId left_id = TRY(btree_child_at(node.children, position, "BTree::delete_from_internal"));
  const NodeId right_id = TRY(btree_child_at(node.children, position + 1, "BTree::delete_from_internal"));
  Stored left = TRY(store.get_node_mut(tx, left_id));
  if (has_spare(left)) {
    // With 50 in the node and 45 as the highest key on its left, 45 takes the place of 50. Until
    // the returned step removes it below, 45 stands in two nodes, so that step must not be
    // dropped.
    KeyEntry predecessor = TRY(find_highest(tx, store, std::move(left)));
    node.keys.remove(key);
    node.keys.insert(predecessor.first, predecessor.second);
    return Step{std::move(predecessor.first), false, left_id};
  }
  Stored right = TRY(store.get_node_mut(tx, right_id));
  if (has_spare(right)) {
    TRY(store.set_node(std::move(left), false));
    KeyEntry successor = TRY(find_lowest(tx, store, std::move(right)));
    node.keys.remove(key);
    if (node.keys.insert(successor.first, successor.second)) {
      // Only a damaged tree holds a key's successor in the key's own node.
      const std::string_view text(reinterpret_cast<const char*>(successor.first.data()), successor.first.size());
      if (auto bad = err::FromUtf8Error::check(text)) return fail(err::Utf8Error{std::move(*bad)});
      return fail(err::CorruptedIndex{"Insert key " + std::string(text) + " " + node.keys.to_string() + " "});
    }
    return Step{std::move(successor.first), false, right_id};
  }
  // Both children are minimal: the key goes down into their merge (with a stand-in payload; the
  // caller has taken the real one) and is removed from there.
  TRY(left.node.append(key, 0, std::move(right.node)));
  TRY(store.set_node(std::move(left), true));
  TRY(store.remove_node(right.id, std::move(right.key)));
  node.keys.remove(key);
  // The merge kept the left child's id, so only the link to the right one goes. Key and child
  // leave together, which keeps one child more than keys.
  node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(position) + 1);
  return Step{KeyBytes(key.begin(), key.end()), false, left_id};
}

// Follows the last child down to a leaf and returns a copy of its last entry. It takes over the
// node it is given and hands each node back unchanged; removing the entry is left to the caller's
// next step.
template <class K>
Result<KeyEntry> BTree<K>::find_highest(kvs::Transaction& tx, Store& store, Stored node) {
  for (int depth = 0;; ++depth) {
    if (depth == kBTreeMaxDepth) return fail(err::CorruptedIndex{"BTree::find_highest"});
    if (const auto* children = node.node.children()) {
      if (children->empty()) return fail(err::Unreachable{"BTree::find_highest(2)"});
      const NodeId next = children->back();
      TRY(store.set_node(std::move(node), false));
      node = TRY(store.get_node_mut(tx, next));
      continue;
    }
    std::optional<KeyEntry> last = node.node.keys().last_entry();
    if (!last) return fail(err::Unreachable{"BTree::find_highest(1)"});
    TRY(store.set_node(std::move(node), false));
    return std::move(*last);
  }
}

// The mirror of find_highest: the first child at each level, then the leaf's first entry.
template <class K>
Result<KeyEntry> BTree<K>::find_lowest(kvs::Transaction& tx, Store& store, Stored node) {
  for (int depth = 0;; ++depth) {
    if (depth == kBTreeMaxDepth) return fail(err::CorruptedIndex{"BTree::find_lowest"});
    if (const auto* children = node.node.children()) {
      if (children->empty()) return fail(err::Unreachable{"BTree::find_lowest(2)"});
      const NodeId next = children->front();
      TRY(store.set_node(std::move(node), false));
      node = TRY(store.get_node_mut(tx, next));
      continue;
    }
    std::optional<KeyEntry> first = node.node.keys().first_entry();
    if (!first) return fail(err::Unreachable{"BTree::find_lowest(1)"});
    TRY(store.set_node(std::move(node), false));
    return std::move(*first);
  }
}

// Picks the child for the key and makes sure it can lose one before the walk enters it, by a
// borrow or a merge if needed. That is why a delete never has to climb back. It returns the id to
// go on with and whether this node changed; storing the node is the caller's part.
template <class K>
Result<typename BTree<K>::Descent> BTree<K>::delete_descend(kvs::Transaction& tx, Store& store,
                                                            typename Node::Internal& node, KeySpan key) {
  node.keys.unpack();  // as in insert_non_full
  const std::size_t position = node.keys.child_position(key);
  const NodeId child_id = TRY(btree_child_at(node.children, position, "BTree::delete_descend"));
  Stored child = TRY(store.get_node_mut(tx, child_id));
  if (has_spare(child)) {
    TRY(store.set_node(std::move(child), false));
    return Descent{false, child_id};
  }
  // The right sibling comes first; the left one serves only the last child.
  if (position + 1 < node.children.size()) {
    Stored right = TRY(store.get_node_mut(tx, node.children[position + 1]));
    if (has_spare(right)) {
      TRY(delete_adjust_successor(store, node, position, std::move(child), std::move(right)));
    } else {
      TRY(merge_nodes(store, node, position, std::move(child), std::move(right)));
    }
    // The child is the left of the pair, so its id holds after a borrow and after a merge alike.
    return Descent{true, child_id};
  }
  if (position == 0) {
    // The single child of a root that gave its last key to a merge.
    TRY(store.set_node(std::move(child), false));
    return Descent{false, child_id};
  }
  const NodeId left_id = node.children[position - 1];
  Stored left = TRY(store.get_node_mut(tx, left_id));
  if (has_spare(left)) {
    TRY(delete_adjust_predecessor(store, node, position - 1, std::move(left), std::move(child)));
    return Descent{true, child_id};
  }
  TRY(merge_nodes(store, node, position - 1, std::move(left), std::move(child)));
  // Here the child is the right of the pair and its id is gone after the merge; its keys now live
  // under the left sibling's id.
  return Descent{true, left_id};
}

namespace {

// Within apply_sorted a leaf borrows half of what the sibling holds beyond the borrower: the run
// of removals that follows then finds keys to spare in it for a while, instead of borrowing again
// for each key. Elsewhere, and for inner nodes and small leaves, a borrow moves one key.
std::size_t btree_leaf_borrow(bool sorted_run, std::size_t lender, std::size_t borrower) {
  // Halving the difference evens the two out: 150 against 99 moves 25 keys and leaves 125 and 124.
  // With 12 against 9 the gap is only 3, so one key moves.
  return sorted_run && lender > borrower + 3 ? (lender - borrower) / 2 : 1;
}

}  // namespace

// Moves keys from the right sibling to the child through the separator at index. With child [10],
// separator 20 and right [30, 40], the child becomes [10, 20], the separator 30 and the right
// [40]. Both siblings are stored here, the parent by the caller.
template <class K>
Result<void> BTree<K>::delete_adjust_successor(Store& store, typename Node::Internal& node, std::size_t index,
                                               Stored child, Stored right) {
  if (!child.node.is_internal() && !right.node.is_internal()) {
    const std::size_t moves = btree_leaf_borrow(in_sorted_run_, right.node.keys().len(), child.node.keys().len());
    // Starts at 1 because the code after the loop makes the last move itself, the one that can
    // also carry a child link.
    for (std::size_t i = 1; i < moves; ++i) TRY(rotate_from_right(node, index, child, right));
  }
  std::optional<KeyEntry> lowest = right.node.keys().first_entry();
  if (!lowest) return fail(err::CorruptedIndex{"BTree::delete_adjust_successor(1)"});
  right.node.keys().remove(lowest->first);
  std::optional<KeyBytes> separator = node.keys.key_at(index);
  if (!separator) return fail(err::CorruptedIndex{"BTree::delete_adjust_successor(2)"});
  const std::optional<std::uint64_t> separator_payload = node.keys.remove(*separator);
  if (!separator_payload) return fail(err::CorruptedIndex{"BTree::delete_adjust_successor(3)"});
  child.node.keys().insert(*separator, *separator_payload);
  auto* child_children = child.node.children();
  auto* right_children = right.node.children();
  if (child_children && right_children) {
    if (right_children->empty()) return fail(err::CorruptedIndex{"BTree::delete_adjust_successor(4)"});
    // For inner nodes the right sibling's first child goes along. Its keys lie between the old
    // separator and the new one, so it belongs behind the child's new last key.
    child_children->push_back(right_children->front());
    right_children->erase(right_children->begin());
  }
  node.keys.insert(lowest->first, lowest->second);
  TRY(store.set_node(std::move(child), true));
  return store.set_node(std::move(right), true);
}

// The mirror of delete_adjust_successor: the left sibling's highest key goes up, and the old
// separator comes down into the child. With left [10, 20], separator 30 and child [40], the result
// is [10], 20 and [30, 40].
template <class K>
Result<void> BTree<K>::delete_adjust_predecessor(Store& store, typename Node::Internal& node, std::size_t index,
                                                 Stored left, Stored child) {
  if (!child.node.is_internal() && !left.node.is_internal()) {
    const std::size_t moves = btree_leaf_borrow(in_sorted_run_, left.node.keys().len(), child.node.keys().len());
    for (std::size_t i = 1; i < moves; ++i) TRY(rotate_from_left(node, index, left, child));
  }
  std::optional<KeyEntry> highest = left.node.keys().last_entry();
  if (!highest) return fail(err::CorruptedIndex{"BTree::delete_adjust_predecessor(1)"});
  left.node.keys().remove(highest->first);
  std::optional<KeyBytes> separator = node.keys.key_at(index);
  if (!separator) return fail(err::CorruptedIndex{"BTree::delete_adjust_predecessor(2)"});
  const std::optional<std::uint64_t> separator_payload = node.keys.remove(*separator);
  if (!separator_payload) return fail(err::CorruptedIndex{"BTree::delete_adjust_predecessor(3)"});
  child.node.keys().insert(*separator, *separator_payload);
  auto* left_children = left.node.children();
  auto* child_children = child.node.children();
  if (left_children && child_children) {
    if (left_children->empty()) return fail(err::CorruptedIndex{"BTree::delete_adjust_predecessor(4)"});
    // The left sibling's last child holds keys between the new separator and the old one, so it
    // becomes the child's first.
    child_children->insert(child_children->begin(), left_children->back());
    left_children->pop_back();
  }
  node.keys.insert(highest->first, highest->second);
  TRY(store.set_node(std::move(child), true));
  return store.set_node(std::move(left), true);
}

// Moves one key leftwards across the separator at index, for leaves only: no child links move, and
// nothing is stored. The names tell the place, not the role: make_room passes the left sibling as
// child and its full leaf as right.
template <class K>
Result<void> BTree<K>::rotate_from_right(typename Node::Internal& node, std::size_t index, Stored& child,
                                         Stored& right) {
  std::optional<KeyEntry> lowest = right.node.keys().first_entry();
  std::optional<KeyBytes> separator = node.keys.key_at(index);
  if (!lowest || !separator) return fail(err::CorruptedIndex{"BTree::rotate_from_right"});
  const std::optional<std::uint64_t> separator_payload = node.keys.get(*separator);
  if (!separator_payload) return fail(err::CorruptedIndex{"BTree::rotate_from_right"});
  // A refused allocation part way leaves the three nodes half moved; they are the writer's own
  // copies, which a failed statement drops whole.
  child.node.keys().insert(*separator, *separator_payload);
  // The old separator goes out before the new one comes in, so the parent's key count is the same
  // afterwards and index still names the separator between these two nodes. Repeated calls rely on
  // that.
  node.keys.remove(*separator);
  node.keys.insert(lowest->first, lowest->second);
  right.node.keys().remove(lowest->first);
  return {};
}

// Moves one key rightwards across the separator at index, with the same limits as
// rotate_from_right. make_room passes its full leaf as left and the right sibling as child.
template <class K>
Result<void> BTree<K>::rotate_from_left(typename Node::Internal& node, std::size_t index, Stored& left,
                                        Stored& child) {
  std::optional<KeyEntry> highest = left.node.keys().last_entry();
  std::optional<KeyBytes> separator = node.keys.key_at(index);
  if (!highest || !separator) return fail(err::CorruptedIndex{"BTree::rotate_from_left"});
  const std::optional<std::uint64_t> separator_payload = node.keys.get(*separator);
  if (!separator_payload) return fail(err::CorruptedIndex{"BTree::rotate_from_left"});
  child.node.keys().insert(*separator, *separator_payload);
  node.keys.remove(*separator);
  node.keys.insert(highest->first, highest->second);
  left.node.keys().remove(highest->first);
  return {};
}

// Joins two neighbours and the separator between them into the left node, whose id it returns.
// With parent keys [20, 50], children [1, 2, 3] and index 0, node 1 ends with its own keys, 20 and
// those of node 2; the parent keeps [50] and [1, 3]. The caller must know that the sum fits in one
// node, must store the parent, and must deal with a parent left without keys.
template <class K>
Result<NodeId> BTree<K>::merge_nodes(Store& store, typename Node::Internal& parent, std::size_t index, Stored left,
                                     Stored right) {
  std::optional<KeyBytes> separator = parent.keys.key_at(index);
  if (!separator) return fail(err::CorruptedIndex{"BTree::merge_nodes(1)"});
  // Checked before the separator is taken out, so a damaged parent is refused before it is
  // changed.
  if (index + 1 >= parent.children.size()) return fail(err::CorruptedIndex{"BTree::merge_nodes(3)"});
  const std::optional<std::uint64_t> separator_payload = parent.keys.remove(*separator);
  if (!separator_payload) return fail(err::CorruptedIndex{"BTree::merge_nodes(2)"});
  parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(index) + 1);
  TRY(left.node.append(*separator, *separator_payload, std::move(right.node)));
  const NodeId left_id = left.id;
  TRY(store.set_node(std::move(left), true));
  TRY(store.remove_node(right.id, std::move(right.key)));
  return left_id;
}

// Visits the whole tree with a stack of its own, adding up the figures and testing the rules the
// other methods depend on: key counts, order, ranges, child counts and equal leaf depth. The first
// broken rule ends it with an error, so figures come back only for a tree that passed.
template <class K>
Result<BTreeStatistics> BTree<K>::gather_statistics(kvs::Transaction& tx, const Store& store) const {
  // A node to visit: its id, its depth and the keys it must lie strictly between.
  struct Visit {
    NodeId id = 0;
    std::uint32_t depth = 0;
    std::optional<KeyBytes> lower;
    std::optional<KeyBytes> upper;
  };
  const auto bad = [](NodeId id, std::string_view what) {
    return fail(err::CorruptedIndex{fmt::format("BTree::gather_statistics: node {} {}", id, what)});
  };
  BTreeStatistics stats;
  std::vector<Visit> stack;
  std::unordered_set<NodeId> seen;
  std::optional<std::uint32_t> leaf_depth;
  if (state_.root) stack.push_back(Visit{*state_.root, 1, std::nullopt, std::nullopt});
  while (!stack.empty()) {
    Visit visit = std::move(stack.back());
    stack.pop_back();
    if (visit.depth > kBTreeMaxDepth) return bad(visit.id, "lies deeper than any sound tree");
    // Every node of a sound tree has one parent; a node met twice is damage, not a second count.
    if (!seen.insert(visit.id).second) return fail(err::CorruptedIndex{"BTree::gather_statistics"});
    // Ids are handed out from the counter, so one at or above it cannot come from this tree, and a
    // later new node could be given the same id.
    if (visit.id >= state_.next_node_id) return bad(visit.id, "has an id the tree has not handed out");
    // Each node is let go once counted: the walk never fills the cache with the whole tree.
    const SharedNode<Node> shared = TRY(store.peek_node(tx, visit.id));
    const Node& node = shared->node;
    const std::vector<KeyEntry> entries = node.keys().entries();
    const bool is_root = state_.root == visit.id;
    const std::vector<NodeId>* children = node.children();
    if (entries.size() > full_size_) return bad(visit.id, "holds more keys than a full node");
    // Written as size + 1 to stay clear of an unsigned subtraction. The root is exempt, since it
    // may hold fewer.
    if (!is_root && entries.size() + 1 < state_.minimum_degree) return bad(visit.id, "holds fewer keys than t - 1");
    if (is_root && !children && entries.empty()) return bad(visit.id, "is a root leaf without keys");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const KeyBytes& key = entries[i].first;
      if (i > 0 && btree_key_order(entries[i - 1].first, key) >= 0) return bad(visit.id, "holds keys out of order");
      // Both bounds are exclusive: a key equal to a separator above it would be stored twice.
      if (visit.lower && btree_key_order(*visit.lower, key) >= 0) return bad(visit.id, "holds a key below its range");
      if (visit.upper && btree_key_order(key, *visit.upper) >= 0) return bad(visit.id, "holds a key above its range");
    }
    stats.keys_count += entries.size();
    stats.max_depth = std::max(stats.max_depth, visit.depth);
    stats.nodes_count += 1;
    stats.total_size += shared->size;
    if (!children) {
      if (leaf_depth && *leaf_depth != visit.depth) return bad(visit.id, "is a leaf at another depth than the first");
      leaf_depth = visit.depth;
      continue;
    }
    if (children->size() != entries.size() + 1) return bad(visit.id, "has not one child more than keys");
    // Pushed from last to first, so the stack gives the leftmost child first. With keys 20 and 40
    // in a node bounded above by 60, the children get the ranges below 20, 20 to 40, and 40 to 60;
    // the outer ends are inherited from the node.
    for (std::size_t i = children->size(); i-- > 0;) {
      std::optional<KeyBytes> lower = i == 0 ? visit.lower : std::optional<KeyBytes>(entries[i - 1].first);
      std::optional<KeyBytes> upper = i == entries.size() ? visit.upper : std::optional<KeyBytes>(entries[i].first);
      stack.push_back(Visit{(*children)[i], visit.depth + 1, std::move(lower), std::move(upper)});
    }
  }
  return stats;
}

// The method bodies stand in this source file, so the key types used elsewhere must be
// instantiated here. A tree over another key type needs its own line, or it will not link.
template class BTree<TrieKeys>;
template class BTree<FSTKeys>;

}  // namespace tolvane::idx
