/*
 * Keeps vectors with their doc ids in an M-tree, where an internal entry holds a routing object, a
 * child node and the radius of a ball around the objects below it. Insertion and deletion walk
 * down recursively and hand an outcome up, from which the level above adjusts its entry, takes in
 * a split or repairs an underfull child. Search reads nodes by the least distance their balls
 * allow. Nodes taken with get_node_mut are passed on by move and end in set_node, give_back or
 * remove_node. The root and the next node id live in state_, and hints_ remembers where nodes and
 * documents were seen.
 */
#include "engine/idx/trees/mtree.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_set>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/knn_candidates.h"
#include "engine/idx/trees/vector_distance.h"
#include "engine/util/debug_text.h"
#include "engine/util/log.h"

namespace tolvane::idx {

namespace {

constexpr std::string_view kMTreeTarget = "rererare_core::idx::trees::mtree";
// Far deeper than any tree of at least two entries per node can grow: only a damaged tree whose
// child ids loop gets there.
constexpr unsigned kMTreeMaxDepth = 256;

// The larger of two radii; NaN never wins.
double mtree_max(double current, double candidate) { return candidate > current ? candidate : current; }

// The distances between the objects of a node being split, by position in key order.
class PairDistances {
 public:
  // A full n x n table with 0.0 on the diagonal. Setting a pair fills both halves, so it can be
  // read in either order: with n = 3, the pair (0, 2) goes to cells 2 and 6.
  explicit PairDistances(std::size_t n) : n_(n), d_(n * n, 0.0) {}
  double at(std::size_t i, std::size_t j) const { return d_[i * n_ + j]; }
  void set(std::size_t i, std::size_t j, double d) {
    d_[i * n_ + j] = d;
    d_[j * n_ + i] = d;
  }

 private:
  std::size_t n_;
  std::vector<double> d_;
};

// The entries of a node in key order, so a position here is also an index into PairDistances. A
// slot is emptied when its entry is moved out, which lets a second take of the same entry be
// noticed.
template <class Props>
using MTreeSlots = std::vector<std::optional<std::pair<VectorHandle, Props>>>;

// Moves the listed entries out of `slots` into a new node around the entry at `routing`: each
// takes its distance to the routing object as parent distance. Also the new node's covering
// radius (for routing entries, the farthest any object of their ball may lie).
template <class Map, class Props>
Result<std::pair<Map, double>> mtree_extract_node(MTreeSlots<Props>& slots, const PairDistances& pairs,
                                                  std::size_t routing, const std::vector<std::size_t>& members,
                                                  const BallBounds& bounds, const char* missing) {
  Map out;
  out.reserve(members.size());
  double radius = 0;
  for (const std::size_t m : members) {
    // The two halves of a split must not overlap. A position out of range or already taken ends
    // the split with the caller's message, before a moved-out entry could be used.
    if (m >= slots.size() || !slots[m]) return fail(err::Unreachable{missing});
    auto entry = std::move(*slots[m]);
    slots[m].reset();
    // The routing object need not be among the members. When it is, its distance to itself is 0.0.
    const double d = m == routing ? 0.0 : pairs.at(m, routing);
    entry.second.parent_dist = d;
    if constexpr (std::is_same_v<Props, RoutingProperties>) {
      radius = mtree_max(radius, bounds.farthest(d, entry.second.radius));
    } else {
      radius = mtree_max(radius, d);
    }
    out.emplace(std::move(entry.first), std::move(entry.second));
  }
  return std::pair<Map, double>{std::move(out), radius};
}

// A node still to be read in a search, with the least distance at which an object below it could
// lie. The root enters with 0.0. The tie on ids makes the reading order the same from run to run.
struct MTreeQueued {
  double bound = 0;
  NodeId id = 0;
  // The queue pops its greatest element: the smallest bound, then the smallest id.
  bool operator<(const MTreeQueued& o) const {
    if (bound != o.bound) return bound > o.bound;
    return id > o.id;
  }
};

}  // namespace

Result<double> MTree::distance_between(const VectorHandle& a, const VectorHandle& b) const {
  return idx::distance_between(distance_, a, b);
}

// ---- insertion ----

Result<void> MTree::insert(kvs::Transaction& tx, MTreeStore& store, const VectorHandle& object, std::uint64_t doc) {
  // The first object makes a leaf that is also the root. It has no parent object, so its parent
  // distance keeps its default.
  if (!state_.root) {
    MTreeNode::Leaf leaf;
    ObjectProperties props;
    props.docs.insert(doc);
    leaf.entries.emplace(object, std::move(props));
    return make_root(store, MTreeNode{std::move(leaf)});
  }
  auto root = TRY(store.get_node_mut(tx, *state_.root));
  InsertOutcome out = TRY(insert_below(tx, store, std::move(root), nullptr, object, doc, 0));
  if (auto* split = std::get_if<Split>(&out)) {
    // The new root has no id yet. The hints name next_node_id because make_root takes exactly that
    // id, so no other node may be made between here and the call.
    hints_.saw_child(split->outcome.e1.node, state_.next_node_id);
    hints_.saw_child(split->outcome.e2.node, state_.next_node_id);
    MTreeNode::Internal internal;
    internal.entries.emplace(std::move(split->outcome.o1), split->outcome.e1);
    internal.entries.emplace(std::move(split->outcome.o2), split->outcome.e2);
    return make_root(store, MTreeNode{std::move(internal)});
  }
  return {};
}

// Takes the next id, stores the node and only then points the tree at it. If storing fails, the
// old root stands, though the id is used up.
Result<void> MTree::make_root(MTreeStore& store, MTreeNode node) {
  const NodeId id = state_.next_node_id++;
  auto made = TRY(store.new_node(id, std::move(node)));
  TRY(store.set_node(std::move(made), true));
  state_.root = id;
  return {};
}

Result<MTree::InsertOutcome> MTree::insert_below(kvs::Transaction& tx, MTreeStore& store, StoredNode<MTreeNode> node,
                                                 const VectorHandle& parent, const VectorHandle& object,
                                                 std::uint64_t doc, unsigned depth) {
  // A child id that leads back to an ancestor would make the descent endless. The depth limit
  // turns that into an error.
  if (depth > kMTreeMaxDepth) return fail(err::CorruptedIndex{"MTree::insert"});
  if (node.node.is_leaf()) return insert_in_leaf(store, std::move(node), parent, object, doc);
  return insert_in_internal(tx, store, std::move(node), parent, object, doc, depth);
}

Result<MTree::InsertOutcome> MTree::insert_in_leaf(MTreeStore& store, StoredNode<MTreeNode> node,
                                                   const VectorHandle& parent, const VectorHandle& object,
                                                   std::uint64_t doc) {
  auto& entries = std::get<MTreeNode::Leaf>(node.node.shape).entries;
  // A known object just gains a document. No distance changes, so Joined tells the levels above
  // that their radii stand.
  if (auto found = entries.find(object); found != entries.end()) {
    found->second.docs.insert(doc);
    TRY(store.set_node(std::move(node), true));
    return InsertOutcome{Joined{}};
  }
  ObjectProperties props;
  // Without a parent object, as in a root leaf, the distance is 0.0.
  props.parent_dist = parent ? TRY(distance_between(parent, object)) : 0.0;
  props.docs.insert(doc);
  // The other objects lie within the ball already: only the new one can widen it.
  const double r = props.parent_dist;
  entries.emplace(object, std::move(props));
  // The entry goes in first and the size is checked after, so with a capacity of 4 the fifth
  // object is part of the node that is split. The split stores both halves itself.
  if (entries.size() > state_.capacity) return InsertOutcome{Split{TRY(split_full_node(store, std::move(node)))}};
  TRY(store.set_node(std::move(node), true));
  return InsertOutcome{NewRadius{r}};
}

Result<MTree::InsertOutcome> MTree::insert_in_internal(kvs::Transaction& tx, MTreeStore& store,
                                                       StoredNode<MTreeNode> node, const VectorHandle& parent,
                                                       const VectorHandle& object, std::uint64_t doc, unsigned depth) {
  auto& entries = std::get<MTreeNode::Internal>(node.node.shape).entries;
  // The nearest routing object; the first in key order among equals.
  auto closest = entries.end();
  // The comparison is strict, so the first of equal distances stays, and NaN is not chosen. If no
  // entry has a distance below the largest double, the search for a child fails instead of
  // descending somewhere arbitrary.
  double best = std::numeric_limits<double>::max();
  for (auto at = entries.begin(); at != entries.end(); ++at) {
    const double d = TRY(distance_between(at->first, object));
    if (d < best) {
      best = d;
      closest = at;
    }
  }
  if (closest == entries.end()) return fail(err::Unreachable{"MTree::find_closest"});
  const VectorHandle routing = closest->first;
  auto child = TRY(store.get_node_mut(tx, closest->second.node));
  InsertOutcome below = TRY(insert_below(tx, store, std::move(child), routing, object, doc, depth + 1));
  if (std::holds_alternative<Joined>(below)) {
    // The node was taken for change but holds nothing new, so it goes back marked as not updated.
    TRY(store.set_node(std::move(node), false));
    return InsertOutcome{Joined{}};
  }
  if (const auto* grown = std::get_if<NewRadius>(&below)) {
    // Radii grow on insertion and do not shrink: with a radius of 5, a reported 3 leaves the entry
    // and the stored node as they are. The covering radius is passed up either way, and the level
    // above compares it with its own.
    const bool raised = grown->radius > closest->second.radius;
    if (raised) closest->second.radius = grown->radius;
    const double r = internal_covering_radius(entries);
    TRY(store.set_node(std::move(node), raised));
    return InsertOutcome{NewRadius{r}};
  }
  // The first half keeps the id of the child that split and so also its parent hint. The second
  // half has a new id and needs one.
  SplitOutcome split = std::move(std::get<Split>(below).outcome);
  // Two entries take the place of one. With a capacity of 4, a node of 3 entries drops to 2 and
  // ends at 4, while a full one drops to 3, would reach 5 and must split too.
  entries.erase(closest);
  hints_.saw_child(split.e2.node, node.id);
  // Every routing entry is kept, equal routing objects too: each covers a subtree of its own.
  if (entries.size() + 2 > state_.capacity) {
    // The parent distances are not measured here: splitting this node gives each entry a new
    // routing object above it and sets its distance to that.
    entries.emplace(std::move(split.o1), split.e1);
    entries.emplace(std::move(split.o2), split.e2);
    return InsertOutcome{Split{TRY(split_full_node(store, std::move(node)))}};
  }
  // Measured before the entries go in, since the covering radius below is worked out from
  // parent_dist.
  split.e1.parent_dist = parent ? TRY(distance_between(split.o1, parent)) : 0.0;
  split.e2.parent_dist = parent ? TRY(distance_between(split.o2, parent)) : 0.0;
  entries.emplace(std::move(split.o1), split.e1);
  entries.emplace(std::move(split.o2), split.e2);
  const double r = internal_covering_radius(entries);
  TRY(store.set_node(std::move(node), true));
  return InsertOutcome{NewRadius{r}};
}

// The radius a ball around the parent object needs to hold the balls of these entries. It relies
// on each parent_dist being measured to the current parent. An empty map gives 0.
double MTree::internal_covering_radius(const MTreeNode::InternalMap& entries) const {
  double radius = 0;
  for (const auto& [routing, props] : entries) radius = mtree_max(radius, bounds_.farthest(props.parent_dist, props.radius));
  return radius;
}

// ---- split ----

Result<SplitOutcome> MTree::split_full_node(MTreeStore& store, StoredNode<MTreeNode> node) {
  // Splits leaves and internal nodes by the same steps. The node itself is emptied and stored
  // again with the first half, so its id stays valid for those who refer to it, and the second
  // half becomes a new node.
  return std::visit(
      [&]<class Shape>(Shape& shape) -> Result<SplitOutcome> {
        using Map = decltype(shape.entries);
        using Props = typename Map::mapped_type;
        constexpr bool kLeaf = std::is_same_v<Props, ObjectProperties>;
        MTreeSlots<Props> slots;
        slots.reserve(shape.entries.size());
        for (auto& entry : shape.entries) slots.emplace_back(std::pair<VectorHandle, Props>(entry.first, std::move(entry.second)));
        shape.entries.clear();
        const std::size_t n = slots.size();
        // Promotion: the farthest pair, the first reached among equals; when every distance is
        // 0.0 the first two objects.
        PairDistances pairs(n);
        std::optional<std::pair<std::size_t, std::size_t>> promoted;
        double largest = 0;
        // Measures each pair once, which is 10 distances for 5 entries. The table then serves the
        // choice of the pair, the ordering and both radii, so nothing is measured twice.
        for (std::size_t i = 0; i < n; ++i) {
          for (std::size_t j = i + 1; j < n; ++j) {
            const double d = TRY(distance_between(slots[i]->first, slots[j]->first));
            pairs.set(i, j, d);
            if (d > largest) {
              largest = d;
              promoted = {i, j};
            }
          }
        }
        if (!promoted && n >= 2) promoted = {0, 1};
        // Fewer than two entries give no pair to split around.
        if (!promoted) return fail(err::Unreachable{"MTree::compute_distances_and_promoted_objects"});
        const auto [p1, p2] = *promoted;
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        const auto to_p1 = [&](std::size_t i) { return i == p1 ? 0.0 : pairs.at(p1, i); };
        // A total order on doubles keeps the comparison valid for NaN as well, which a plain
        // less-than would not. Entries at equal distance stay in key order, so the same node
        // splits the same way.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
          return std::strong_order(to_p1(a), to_p1(b)) < 0;
        });
        // The halves are equal in number, not chosen by the nearer routing object. For a leaf with
        // points 0, 1, 2, 8 and 9 on a line, 0 and 9 are promoted and half is 2: 0 takes {0, 1}
        // with radius 1, and 9 takes {2, 8, 9} with radius 7.
        const std::size_t half = n / 2;
        const std::vector<std::size_t> first(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(half));
        const std::vector<std::size_t> second(order.begin() + static_cast<std::ptrdiff_t>(half), order.end());
        const char* missing = kLeaf ? "NodeVectors/LeafNode::extract_node)" : "NodeVectors/InternalNode::extract_node";
        // Taken before the extraction, which empties the slots these handles come from.
        VectorHandle o1 = slots[p1]->first;
        VectorHandle o2 = slots[p2]->first;
        auto [map1, r1] = TRY((mtree_extract_node<Map, Props>(slots, pairs, p1, first, bounds_, missing)));
        auto [map2, r2] = TRY((mtree_extract_node<Map, Props>(slots, pairs, p2, second, bounds_, missing)));
        const NodeId new_id = state_.next_node_id++;
        const NodeId own_id = node.id;
        shape.entries = std::move(map1);
        // The hints read the node's entries, so they are told before the node is moved into the
        // store.
        hints_.saw_node(own_id, node.node);
        TRY(store.set_node(std::move(node), true));
        Shape other;
        other.entries = std::move(map2);
        MTreeNode moved{std::move(other)};
        hints_.saw_node(new_id, moved);
        auto made = TRY(store.new_node(new_id, std::move(moved)));
        TRY(store.set_node(std::move(made), true));
        // The parent distances are 0.0 because the object above is not known here. A caller that
        // has one measures them, and in a new root 0.0 is right.
        return SplitOutcome{std::move(o1), RoutingProperties{own_id, 0.0, r1}, std::move(o2),
                            RoutingProperties{new_id, 0.0, r2}};
      },
      node.node.shape);
}

// ---- deletion ----

Result<void> MTree::give_back(MTreeStore& store, StoredNode<MTreeNode> node, bool updated) {
  // A changed node is stored. An unchanged one goes back by the store's own way for that, without
  // being marked as updated.
  if (updated) return store.set_node(std::move(node), true);
  return store.give_back_unchanged(std::move(node));
}

Result<std::optional<std::vector<NodeId>>> MTree::hinted_path(kvs::Transaction& tx, const MTreeStore& store,
                                                               const VectorHandle& object, std::uint64_t doc) const {
  // Climbs from the leaf the hints name for the document up to the root, then walks down again to
  // compare each step with the stored nodes. Hints may be out of date, so a step that does not fit
  // gives no path rather than a wrong one, and the caller searches instead. The tree must have a
  // root.
  std::vector<NodeId> path;
  std::optional<NodeId> at = hints_.leaf_of(doc);
  // The length limit ends a climb through parent hints that run in a circle.
  while (at && path.size() <= kMTreeMaxDepth) {
    path.push_back(*at);
    if (*at == *state_.root) break;
    at = hints_.parent_of(*at);
  }
  if (path.empty() || path.back() != *state_.root) return std::nullopt;
  std::reverse(path.begin(), path.end());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const SharedNode<MTreeNode> node = TRY(store.view_node(tx, path[i]));
    if (const auto* leaf = std::get_if<MTreeNode::Leaf>(&node->node.shape)) {
      const auto found = leaf->entries.find(object);
      // The leaf must be the last step and must hold both the object and this document, since
      // either may have moved since the hint was noted.
      if (i + 1 != path.size() || found == leaf->entries.end() || !found->second.docs.contains(doc)) return std::nullopt;
      return path;
    }
    if (i + 1 == path.size()) return std::nullopt;
    const auto& entries = std::get<MTreeNode::Internal>(node->node.shape).entries;
    // The next node must still be a child of this one, or the removal could not follow the path
    // down.
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.second.node == path[i + 1]; }))
      return std::nullopt;
  }
  return std::nullopt;
}

Result<void> MTree::note_every_node(kvs::Transaction& tx, const MTreeStore& store) {
  // Marked before the walk begins, so a walk that fails part way is not started again while the
  // mark stands.
  hints_.set_walked();
  std::vector<std::pair<NodeId, unsigned>> stack{{*state_.root, 0}};
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    // Child ids that loop would keep the stack from running empty. The depth carried with each id
    // stops that.
    if (depth > kMTreeMaxDepth) return fail(err::CorruptedIndex{"MTree::delete"});
    const SharedNode<MTreeNode> node = TRY(store.view_node(tx, id));
    hints_.saw_node(id, node->node);
    if (const auto* internal = std::get_if<MTreeNode::Internal>(&node->node.shape))
      for (const auto& entry : internal->entries) stack.emplace_back(entry.second.node, depth + 1);
  }
  return {};
}

Result<std::vector<NodeId>> MTree::holder_path(kvs::Transaction& tx, const MTreeStore& store,
                                               const VectorHandle& object, std::uint64_t doc) {
  // Returns the node ids from the root to a leaf holding the object with this document, or an
  // empty path if there is none. Nodes are viewed and not taken for change, so a document that is
  // absent costs no writes. The hints are tried first, and a search of the tree follows if they
  // give nothing.
  if (!state_.root) return std::vector<NodeId>{};
  hints_.start();
  if (hints_.active()) {
    if (auto hinted = TRY(hinted_path(tx, store, object, doc))) return std::move(*hinted);
    // Noting the whole tree is put off until searches have viewed as many nodes as next_node_id.
    // With an id count of 100, the walk comes after 100 viewed nodes, so its cost stays in
    // proportion to what searching has already cost.
    if (!hints_.walked() && hints_.searched() >= state_.next_node_id) {
      TRY(note_every_node(tx, store));
      if (auto hinted = TRY(hinted_path(tx, store, object, doc))) return std::move(*hinted);
    }
  }
  // Depth first, the nearest ball first at each node: the order in which a removal taking the
  // nodes for change would read them.
  struct Reached {
    NodeId id;
    std::size_t parent;  // into `reached`; npos at the root
    unsigned depth;
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Visited nodes stay in this list after they leave the stack, because the path is rebuilt from
  // their parent indexes.
  std::vector<Reached> reached{{*state_.root, kNone, 0}};
  std::vector<std::size_t> stack{0};
  std::vector<std::pair<double, NodeId>> candidates;
  while (!stack.empty()) {
    const std::size_t at = stack.back();
    stack.pop_back();
    // A copy, since the push_back further down may move the list's storage while these values are
    // still in use.
    const Reached here = reached[at];
    if (here.depth > kMTreeMaxDepth) return fail(err::CorruptedIndex{"MTree::delete"});
    const SharedNode<MTreeNode> node = TRY(store.view_node(tx, here.id));
    hints_.add_searched(1);
    // The search fills the hints as it goes, so later removals may find their path without one.
    if (here.parent != kNone) hints_.saw_child(here.id, reached[here.parent].id);
    if (const auto* leaf = std::get_if<MTreeNode::Leaf>(&node->node.shape)) {
      hints_.saw_leaf(here.id, *leaf);
      const auto found = leaf->entries.find(object);
      // Balls may overlap, so the object can sit in this leaf without the document while another
      // leaf has both. The search goes on.
      if (found == leaf->entries.end() || !found->second.docs.contains(doc)) continue;
      std::vector<NodeId> path;
      for (std::size_t i = at; i != kNone; i = reached[i].parent) path.push_back(reached[i].id);
      std::reverse(path.begin(), path.end());
      return path;
    }
    candidates.clear();
    for (const auto& [routing, props] : std::get<MTreeNode::Internal>(node->node.shape).entries) {
      const double d = TRY(distance_between(routing, object));
      // A ball whose radius is smaller than the distance cannot hold the object. Equality counts
      // as inside, since the farthest object of a ball lies exactly on its radius.
      if (props.radius >= d) candidates.emplace_back(d, props.node);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Pushed from far to near because the stack gives back the last one first: distances 1, 2 and
    // 5 go in as 5, 2, 1, and 1 is read next.
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
      reached.push_back({c->second, at, here.depth + 1});
      stack.push_back(reached.size() - 1);
    }
  }
  return std::vector<NodeId>{};
}

Result<bool> MTree::delete_object(kvs::Transaction& tx, MTreeStore& store, const VectorHandle& object,
                                  std::uint64_t doc, DeleteReach reach) {
  bool removed = false;
  if (!state_.root) return removed;
  std::vector<NodeId> path;
  // The holder is looked up before any node is taken for change, so a missing document ends here
  // with the tree untouched. With another reach there is no path, and the balls that can contain
  // the object are searched on the way down.
  if (reach == DeleteReach::FirstHolder) {
    path = TRY(holder_path(tx, store, object, doc));
    if (path.empty()) return removed;
  }
  auto root = TRY(store.get_node_mut(tx, *state_.root));
  const Deleting deleting{object, doc, reach, path.empty() ? nullptr : &path};
  DeleteOutcome out = TRY(delete_below(tx, store, std::move(root), nullptr, deleting, removed, 0));
  auto* under = std::get_if<Underfull>(&out);
  // Other outcomes mean the root has been handed back already. An underfull one is still held here
  // and must be stored or removed below.
  if (under == nullptr) return removed;
  StoredNode<MTreeNode>& node = under->node;
  // An internal root with one entry adds a level without dividing anything, so its child becomes
  // the root and the tree gets one level lower. With no entry left, the tree becomes empty.
  if (auto* internal = std::get_if<MTreeNode::Internal>(&node.node.shape); internal && internal->entries.size() <= 1) {
    std::optional<NodeId> child;
    if (!internal->entries.empty()) child = internal->entries.begin()->second.node;
    TRY(store.remove_node(node.id, std::move(node.key)));
    state_.root = child;
    if (child) {
      // The new root has no parent object: its entries' parent distances become 0.0.
      auto root = TRY(store.get_node_mut(tx, *child));
      std::visit([](auto& shape) {
        for (auto& entry : shape.entries) entry.second.parent_dist = 0.0;
      }, root.node.shape);
      TRY(store.set_node(std::move(root), true));
    }
    return removed;
  }
  // The last object is gone, and the tree returns to the state from which insert makes a new root
  // leaf.
  if (node.node.is_leaf() && node.node.len() == 0) {
    TRY(store.remove_node(node.id, std::move(node.key)));
    state_.root.reset();
    return removed;
  }
  // A root has no siblings to borrow from or merge with, so it may stay below the minimum size.
  TRY(give_back(store, std::move(node), under->updated));
  return removed;
}

Result<MTree::DeleteOutcome> MTree::delete_below(kvs::Transaction& tx, MTreeStore& store, StoredNode<MTreeNode> node,
                                                 const VectorHandle& parent, const Deleting& deleting, bool& removed,
                                                 unsigned depth) {
  if (depth > kMTreeMaxDepth) return fail(err::CorruptedIndex{"MTree::delete"});
  if (node.node.is_leaf()) return delete_in_leaf(store, std::move(node), parent, deleting, removed);
  return delete_in_internal(tx, store, std::move(node), parent, deleting, removed, depth);
}

Result<MTree::DeleteOutcome> MTree::delete_in_leaf(MTreeStore& store, StoredNode<MTreeNode> node,
                                                   const VectorHandle& parent, const Deleting& deleting,
                                                   bool& removed) {
  auto& entries = std::get<MTreeNode::Leaf>(node.node.shape).entries;
  auto found = entries.find(deleting.object);
  if (found == entries.end()) {
    // The node was taken for change and must go back even though the object is not here.
    TRY(give_back(store, std::move(node), false));
    return DeleteOutcome{NotFound{}};
  }
  // Set and not cleared, so the flag tells the callers above whether the document was found in
  // some leaf, whatever outcome each level returns.
  if (found->second.docs.remove(deleting.doc)) removed = true;
  if (!found->second.docs.is_empty()) {
    TRY(store.set_node(std::move(node), true));
    return DeleteOutcome{DocRemoved{}};
  }
  entries.erase(found);
  // An underfull leaf is handed up unstored, because the level above decides whether its entries
  // merge into a sibling or are shared out anew. The flag says that it differs from the stored
  // node.
  if (entries.size() < minimum_) return DeleteOutcome{Underfull{std::move(node), true}};
  // The objects left lie within the ball as before, and radii only grow: the one above stands,
  // and measuring every object left against the parent would touch each of them for nothing.
  TRY(store.set_node(std::move(node), true));
  return DeleteOutcome{DocRemoved{}};
}

Result<MTree::DeleteOutcome> MTree::delete_in_internal(kvs::Transaction& tx, MTreeStore& store,
                                                       StoredNode<MTreeNode> node, const VectorHandle& parent,
                                                       const Deleting& deleting, bool& removed, unsigned depth) {
  auto& entries = std::get<MTreeNode::Internal>(node.node.shape).entries;
  struct Candidate {
    double distance;
    MTreeNode::InternalMap::iterator at;
  };
  std::vector<Candidate> candidates;
  for (auto at = entries.begin(); at != entries.end(); ++at) {
    // With a known path, the one entry leading to its next node is taken and no distance is
    // measured. The root is path[0], so a node at this depth looks for path[depth + 1].
    if (deleting.path) {
      if (depth + 1 < deleting.path->size() && at->second.node == (*deleting.path)[depth + 1]) {
        candidates.push_back({0.0, at});
        break;
      }
      continue;
    }
    const double d = TRY(distance_between(at->first, deleting.object));
    if (at->second.radius >= d) candidates.push_back({d, at});
  }
  // The nearest ball first: where an insertion of the object went down, so the search for its
  // one holder mostly ends on the first path instead of reading every ball that overlaps it.
  const bool first_holder = deleting.reach == DeleteReach::FirstHolder;
  if (first_holder) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  }
  // Tells whether this node's own entries changed, which decides whether it is written and whether
  // the level above hears of a radius.
  bool updated = false;
  for (const Candidate& candidate : candidates) {
    const auto at = candidate.at;
    auto child = TRY(store.get_node_mut(tx, at->second.node));
    const VectorHandle routing = at->first;
    DeleteOutcome below = TRY(delete_below(tx, store, std::move(child), routing, deleting, removed, depth + 1));
    if (const auto* changed = std::get_if<RadiusChanged>(&below)) {
      // As on insertion, a radius is raised and not lowered: a ball larger than needed still
      // covers its objects, while one too small would hide them from the search.
      if (changed->radius > at->second.radius) {
        at->second.radius = changed->radius;
        updated = true;
      }
    } else if (auto* under = std::get_if<Underfull>(&below)) {
      // A true result means that entries were erased or added, so the iterators kept in the
      // candidates may no longer be used and the loop has to end.
      if (TRY(repair_underfull_child(tx, store, node.id, entries, parent, std::move(under->node), under->updated,
                                     at))) {
        updated = true;
        break;
      }
    }
    if (first_holder && removed) break;
  }
  // Checked before storing, since the level above may merge this node away and it would then be
  // written for nothing.
  if (entries.size() < minimum_) return DeleteOutcome{Underfull{std::move(node), updated}};
  if (!updated) {
    // No entry changed: neither did the bound of the ball above.
    TRY(give_back(store, std::move(node), false));
    return DeleteOutcome{DocRemoved{}};
  }
  const double r = internal_covering_radius(entries);
  TRY(give_back(store, std::move(node), updated));
  return DeleteOutcome{RadiusChanged{r}};
}

Result<bool> MTree::repair_underfull_child(kvs::Transaction& tx, MTreeStore& store, NodeId holder,
                                           MTreeNode::InternalMap& entries,
                                           const VectorHandle& parent, StoredNode<MTreeNode> child, bool child_updated,
                                           MTreeNode::InternalMap::iterator child_entry) {
  // Looks for the sibling whose routing object is nearest to the child's, which keeps the joined
  // ball small. The first one found stands until a strictly nearer one comes.
  auto sibling = entries.end();
  double best = 0;
  for (auto at = entries.begin(); at != entries.end(); ++at) {
    if (at == child_entry || at->second.node == child.id) continue;
    const double d = TRY(distance_between(child_entry->first, at->first));
    if (sibling == entries.end() || d < best) {
      best = d;
      sibling = at;
    }
  }
  if (sibling == entries.end()) {
    // An emptied only child goes with its entry, so no empty subtree stays behind; the node is
    // then underfull in its own turn.
    if (child.node.len() == 0) {
      entries.erase(child_entry);
      TRY(store.remove_node(child.id, std::move(child.key)));
      return true;
    }
    // The child has entries but nothing to merge with, so it stays as it is. False tells the
    // caller that its own entries and iterators are unchanged.
    TRY(give_back(store, std::move(child), child_updated));
    return false;
  }
  auto sibling_node = TRY(store.get_node_mut(tx, sibling->second.node));
  // With a capacity of 4, a child of 1 and a sibling of 3 fit into one node. A child of 1 and a
  // sibling of 4 make 5, which are split again into 2 and 3.
  if (sibling_node.node.len() + child.node.len() <= state_.capacity) {
    TRY(merge_into_sibling(store, entries, child_entry, std::move(child), sibling, std::move(sibling_node)));
  } else {
    TRY(redistribute_with_sibling(store, holder, entries, parent, child_entry, std::move(child), sibling,
                                  std::move(sibling_node)));
  }
  return true;
}

Result<void> MTree::merge_into_sibling(MTreeStore& store, MTreeNode::InternalMap& entries,
                                       MTreeNode::InternalMap::iterator child_entry, StoredNode<MTreeNode> child,
                                       MTreeNode::InternalMap::iterator sibling_entry, StoredNode<MTreeNode> sibling) {
  // The sibling's routing object stays, so the child's entries, measured to a different object
  // until now, all need new parent distances.
  const VectorHandle routing = sibling_entry->first;
  double radius = 0;
  if (auto* leaf = std::get_if<MTreeNode::Leaf>(&sibling.node.shape)) {
    MTreeNode::LeafMap moved = TRY(std::move(child.node).leaf());
    for (auto& [object, props] : moved) {
      props.parent_dist = TRY(distance_between(object, routing));
      // The same object may be in both leaves. Its documents are then joined under the sibling's
      // entry, so none is lost with the child. The entry is copied because the moved map is read
      // once more for the hints.
      auto [at, fresh] = leaf->entries.try_emplace(object, props);
      if (!fresh) {
        for (const std::uint64_t id : props.docs.ids()) at->second.docs.insert(id);
      }
    }
    for (const auto& [object, props] : leaf->entries) radius = mtree_max(radius, props.parent_dist);
    // Only the child's documents moved: noting the sibling's own again would touch a hint of
    // each of them, anywhere in hints as large as the tree, for nothing.
    hints_.saw_leaf(sibling.id, MTreeNode::Leaf{std::move(moved)});
  } else {
    auto& internal = std::get<MTreeNode::Internal>(sibling.node.shape);
    MTreeNode::InternalMap moved = TRY(std::move(child.node).internal());
    for (auto& [object, props] : moved) {
      props.parent_dist = TRY(distance_between(object, routing));
      internal.entries.emplace(object, props);
      // These subtrees now hang from the sibling, and a hint still naming the child would lead to
      // a removed node.
      hints_.saw_child(props.node, sibling.id);
    }
    radius = internal_covering_radius(internal.entries);
  }
  // Worked out afresh over the joined entries, so it may also come out smaller than before. It is
  // set while the iterator is still valid, ahead of the erase.
  sibling_entry->second.radius = radius;
  // Last: an erase moves the entries after it.
  entries.erase(child_entry);
  // The child's node goes after its entry, so the holder no longer names an id that is about to
  // vanish.
  TRY(store.remove_node(child.id, std::move(child.key)));
  TRY(store.set_node(std::move(sibling), true));
  return {};
}

Result<void> MTree::redistribute_with_sibling(MTreeStore& store, NodeId holder, MTreeNode::InternalMap& entries,
                                              const VectorHandle& parent, MTreeNode::InternalMap::iterator child_entry,
                                              StoredNode<MTreeNode> child,
                                              MTreeNode::InternalMap::iterator sibling_entry,
                                              StoredNode<MTreeNode> sibling) {
  // The later first: an erase moves the entries after it.
  if (child_entry < sibling_entry) std::swap(child_entry, sibling_entry);
  // Both old entries go before the split, since the routing objects are chosen anew. Two entries
  // leave and two return, so the holder keeps its size and cannot overflow.
  entries.erase(child_entry);
  entries.erase(sibling_entry);
  // Gathers both nodes' entries in the child, which may exceed the capacity for a moment, and
  // splits them into halves. The child's id passes to the first half and the sibling's id is
  // retired.
  TRY(child.node.merge(std::move(sibling.node)));
  SplitOutcome split = TRY(split_full_node(store, std::move(child)));
  // Only the second half has a new id. The first is still the child, whose parent has not changed.
  hints_.saw_child(split.e2.node, holder);
  split.e1.parent_dist = parent ? TRY(distance_between(split.o1, parent)) : 0.0;
  split.e2.parent_dist = parent ? TRY(distance_between(split.o2, parent)) : 0.0;
  entries.emplace(std::move(split.o1), split.e1);
  entries.emplace(std::move(split.o2), split.e2);
  // The merge took the sibling's entries but not its id or key, which are still needed to remove
  // it from the store.
  TRY(store.remove_node(sibling.id, std::move(sibling.key)));
  return {};
}

// ---- search ----

Result<std::vector<std::uint64_t>> MTree::knn(kvs::Transaction& tx, const MTreeStore& store,
                                              const VectorHandle& query, std::uint64_t k) const {
  // The same search with the distances left out, so both forms give the same documents in the same
  // order.
  std::vector<std::uint64_t> out;
  for (const RankedDoc& r : TRY(knn_ranked(tx, store, query, k))) out.push_back(r.doc);
  return out;
}

Result<std::vector<RankedDoc>> MTree::knn_ranked(kvs::Transaction& tx, const MTreeStore& store,
                                                 const VectorHandle& query, std::uint64_t k) const {
  KnnCandidates candidates(k);
  // Asking for no neighbours reads no node.
  if (k == 0) return std::move(candidates).into_ranked();
  std::priority_queue<MTreeQueued> queue;
  std::unordered_set<NodeId> seen;
  if (state_.root) queue.push({0.0, *state_.root});
  while (!queue.empty()) {
    // Nearest bound first, so the list fills early with close documents and the balls met later
    // are more often turned away.
    const MTreeQueued next = queue.top();
    queue.pop();
    // A node has one parent and is queued once. Meeting it again means the child ids loop or two
    // entries share a child, and going on could run forever.
    if (!seen.insert(next.id).second) return fail(err::CorruptedIndex{"MTree::knn"});
    const SharedNode<MTreeNode> node = TRY(store.get_node(tx, next.id));
    if (const auto* leaf = std::get_if<MTreeNode::Leaf>(&node->node.shape)) {
      for (const auto& [object, props] : leaf->entries) {
        const double d = TRY(distance_between(object, query));
        // The distance is tested before the document set is passed on, so objects too far away
        // cost one measurement and nothing more.
        if (candidates.accepts(d)) candidates.admit(d, props.docs);
      }
      continue;
    }
    for (const auto& [routing, props] : std::get<MTreeNode::Internal>(node->node.shape).entries) {
      const double d = TRY(distance_between(routing, query));
      const double bound = bounds_.nearest(d, props.radius);
      // A ball is skipped when even its nearest possible object comes too late. With a full list
      // whose farthest distance is 3.0, a bound of 3.5 is dropped and one of 3.0 is queued, since
      // documents tied at that distance belong to the result.
      if (candidates.accepts(bound)) {
        if (log::enabled(log::Level::Debug)) {
          log::debug(kMTreeTarget, "Queue add - dist: {} - node: {}", util::float_text(bound), props.node);
        }
        queue.push({bound, props.node});
      }
    }
  }
  return std::move(candidates).into_ranked();
}

}  // namespace tolvane::idx
