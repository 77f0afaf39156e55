// The M-tree over a real store: the stored state and node forms, the split example, node merges,
// deletion repairs, and random inserts and deletes against a brute-force map with the tree's
// invariants and its nearest-neighbour answers checked along the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/knn_candidates.h"
#include "engine/idx/trees/mtree.h"
#include "engine/idx/trees/vector_distance.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/util/log.h"
#include "testing/temp_dir.h"

namespace tolvane::idx {
namespace engine_idx_trees_mtree_test {

kvs::Val bytes(std::initializer_list<int> list) {
  kvs::Val out;
  for (const int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

VectorHandle f64(std::vector<double> v) {
  return std::make_shared<const Vector>(Vector{Vector::Elements(std::move(v))});
}

key::TreeNodeProvider mtree_keys() {
  return {key::TreeNodeKind::Vector,
          std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{"room_north", "cams", "cam_a", "ix_vec"})};
}

TEST(MState, StoredForms) {
  EXPECT_EQ((MState{40, 3, 7, 12}.try_to_val().value()), bytes({0x02, 0x28, 0x01, 0x03, 0x07, 0x0C}));
  EXPECT_EQ((MState{300, std::nullopt, 7, 12}.try_to_val().value()),
            bytes({0x02, 0xFB, 0x2C, 0x01, 0x00, 0x07, 0x0C}));
  EXPECT_EQ(MState::try_from_val(bytes({0x02, 0x28, 0x01, 0x03, 0x07, 0x0C, 0xFF})).value(), (MState{40, 3, 7, 12}));
  const MState old = MState::try_from_val(bytes({0x01, 0x28, 0x00, 0x00})).value();
  EXPECT_EQ(old, (MState{40, std::nullopt, 0, 0}));
  EXPECT_EQ(old.try_to_val().value(), bytes({0x02, 0x28, 0x00, 0x00, 0x00}));
  EXPECT_EQ(MState::fresh(2).value(), (MState{2, std::nullopt, 0, 0}));
  for (const std::uint16_t capacity : {0, 1}) {
    EXPECT_EQ(MState::fresh(capacity).error().to_string(), "Internal database error: Capacity should be >= 2");
  }
}

TEST(MState, DamagedRecordsAreRefused) {
  const std::string prefix = "Versioned error: A deserialization error occured: ";
  const struct {
    kvs::Val val;
    std::string text;
  } cases[] = {
      {bytes({0x00, 0x28, 0x00, 0x00}), "Unknown 'MState' variant 0."},
      {bytes({0x03, 0x28, 0x00, 0x00}), "Unknown 'MState' variant 3."},
      {bytes({0x02, 0x28, 0x02, 0x00, 0x00}), "Invalid option value 2"},
      {bytes({0x02, 0x28, 0x01}), "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {bytes({}), "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })"},
      {bytes({0x02, 0xFD, 0x70, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
       "Custom(\"Invalid u16 70000: you may have a version disagreement?\")"},
  };
  for (const auto& c : cases) {
    auto got = MState::try_from_val(c.val);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().to_string(), prefix + c.text);
  }
}

TEST(MTreeNode, WorkedStoredForms) {
  MTreeNode::Leaf leaf;
  ObjectProperties props;
  props.docs.insert(5);
  leaf.entries.emplace(f64({1.0, 2.0}), props);
  const kvs::Val want_leaf = bytes({0x01, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0x1E, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0x30, 0, 0,
                                    1, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 5, 0});
  ASSERT_EQ(want_leaf.size(), 83u);
  EXPECT_EQ(MTreeNode{leaf}.try_to_val().value(), want_leaf);
  EXPECT_EQ(MTreeNode::try_from_val(want_leaf).value(), MTreeNode{leaf});

  MTreeNode::Internal internal;
  internal.entries.emplace(std::make_shared<const Vector>(Vector{Vector::Elements(std::vector<float>{1.0F})}),
                           RoutingProperties{7, 0.5, 2.0});
  const kvs::Val want_internal = bytes({0x02, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0x80, 0x3F, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0,
                                        0, 0, 0, 0x40});
  ASSERT_EQ(want_internal.size(), 49u);
  EXPECT_EQ(MTreeNode{internal}.try_to_val().value(), want_internal);
  EXPECT_EQ(MTreeNode::try_from_val(want_internal).value(), MTreeNode{internal});
}

TEST(MTreeNode, EqualRoutingObjectsAreAllKept) {
  MTreeNode::Internal internal;
  internal.entries.emplace(f64({1.0}), RoutingProperties{3, 0.0, 1.0});
  internal.entries.emplace(f64({1.0}), RoutingProperties{4, 0.0, 2.0});
  const MTreeNode node{internal};
  const MTreeNode back = MTreeNode::try_from_val(node.try_to_val().value()).value();
  EXPECT_EQ(back, node);
  EXPECT_EQ(back.len(), 2u);
}

TEST(MTreeNode, MergeAndKindConversions) {
  const auto leaf_with = [](std::vector<std::uint64_t> ids, double pd) {
    MTreeNode::Leaf leaf;
    ObjectProperties props;
    props.parent_dist = pd;
    for (const auto id : ids) props.docs.insert(id);
    leaf.entries.emplace(f64({1.0, 2.0}), props);
    return MTreeNode{leaf};
  };
  MTreeNode a = leaf_with({1, 2}, 0.5);
  ASSERT_TRUE(a.merge(leaf_with({2, 3}, 0.7)).has_value());
  const auto& entries = std::get<MTreeNode::Leaf>(a.shape).entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->second.docs.ids(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(entries.begin()->second.parent_dist, 0.5);

  MTreeNode empty{MTreeNode::Leaf{}};
  ASSERT_TRUE(empty.merge(MTreeNode{MTreeNode::Leaf{}}).has_value());
  EXPECT_EQ(empty.len(), 0u);

  // Two internal nodes with an equal routing object: both subtrees stay reachable.
  MTreeNode::Internal one;
  one.entries.emplace(f64({1.0}), RoutingProperties{3, 0.0, 1.0});
  MTreeNode::Internal two;
  two.entries.emplace(f64({1.0}), RoutingProperties{4, 0.0, 1.0});
  MTreeNode c{one};
  ASSERT_TRUE(c.merge(MTreeNode{two}).has_value());
  std::set<NodeId> children;
  for (const auto& [v, p] : std::get<MTreeNode::Internal>(c.shape).entries) children.insert(p.node);
  EXPECT_EQ(children, (std::set<NodeId>{3, 4}));

  MTreeNode d = leaf_with({1}, 0);
  EXPECT_EQ(d.merge(MTreeNode{one}).error().to_string(),
            "The database encountered unreachable logic: MTreeNode::merge");
  EXPECT_EQ(d.len(), 1u);
  EXPECT_EQ(MTreeNode{one}.leaf().error().to_string(), "The database encountered unreachable logic: MTreeNode::lead");
  EXPECT_EQ(leaf_with({1}, 0).internal().error().to_string(),
            "The database encountered unreachable logic: MTreeNode::internal");
}

TEST(KnnCandidates, TiesAreKeptAndEachIdOnce) {
  const auto set = [](std::vector<std::uint64_t> ids) {
    DocIdBitmap b;
    for (const auto id : ids) b.insert(id);
    return b;
  };
  const struct {
    std::string name;
    std::uint64_t k;
    std::vector<std::pair<double, std::vector<std::uint64_t>>> offers;
    std::vector<std::uint64_t> want;
  } cases[] = {
      {"k 0", 0, {{1.0, {1}}}, {}},
      {"fewer than k", 5, {{2.0, {4}}, {1.0, {9}}}, {9, 4}},
      {"tied at the k-th distance", 2, {{1.0, {7}}, {1.0, {3}}, {1.0, {5}}}, {3, 5, 7}},
      {"farther group dropped", 2, {{5.0, {1}}, {1.0, {2}}, {3.0, {3}}}, {2, 3}},
      {"group too big to drop", 2, {{2.0, {2, 3}}, {1.0, {1}}}, {1, 2, 3}},
      {"nearest distance of a repeated id", 3, {{4.0, {1}}, {2.0, {1}}, {3.0, {2}}}, {1, 2}},
      {"-0 and 0 one distance", 1, {{0.0, {2}}, {-0.0, {1}}}, {1, 2}},
  };
  for (const auto& c : cases) {
    KnnCandidates list(c.k);
    for (const auto& [d, ids] : c.offers) {
      if (list.accepts(d)) list.admit(d, set(ids));
    }
    EXPECT_EQ(std::move(list).into_doc_ids(), c.want) << c.name;
  }
  // The result is told at debug level under the tree's target.
  KnnCandidates told(2);
  told.admit(2.0, set({4}));
  told.admit(1.0, set({9}));
  std::vector<log::Event> events;
  {
    log::CapturingSink sink(log::Level::Debug);
    std::move(told).into_doc_ids();
    events = sink.events();
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "rererare_core::idx::trees::mtree");
  EXPECT_EQ(events[0].message, "sorted_docs: [9, 4]");
  KnnCandidates full(1);
  full.admit(1.0, set({1}));
  EXPECT_TRUE(full.accepts(1.0));
  EXPECT_FALSE(full.accepts(1.5));
}

TEST(KnnCandidates, AdmitTellsTheGroupsBeforeEviction) {
  const auto set = [](std::vector<std::uint64_t> ids) {
    DocIdBitmap b;
    for (const auto id : ids) b.insert(id);
    return b;
  };
  const struct {
    double d;
    std::vector<std::uint64_t> ids;
    std::string told;
  } steps[] = {
      {2.0, {4}, "{PriorityResult(2.0): [4]}"},
      // Told with the farther group still there; it leaves afterwards.
      {1.0, {9, 3}, "{PriorityResult(1.0): [3, 9], PriorityResult(2.0): [4]}"},
      {1.0, {5}, "{PriorityResult(1.0): [3, 5, 9]}"},
      {0.25, {1}, "{PriorityResult(0.25): [1], PriorityResult(1.0): [3, 5, 9]}"},
  };
  KnnCandidates list(1);
  for (const auto& step : steps) {
    std::vector<log::Event> events;
    {
      log::CapturingSink sink(log::Level::Debug);
      list.admit(step.d, set(step.ids));
      events = sink.events();
    }
    ASSERT_EQ(events.size(), 1u) << step.told;
    EXPECT_EQ(events[0].level, log::Level::Debug);
    EXPECT_EQ(events[0].target, "rererare_core::idx::trees::mtree");
    EXPECT_EQ(events[0].message, step.told);
  }
  // A sink that keeps less than debug is told nothing.
  log::CapturingSink quiet(log::Level::Info);
  list.admit(0.5, set({2}));
  EXPECT_TRUE(quiet.events().empty());
}

TEST(DistanceKeyOrder, NanFirstAndSignedZerosEqual) {
  std::map<double, int, DistanceKeyLess> m{{1.0, 1}, {2.0, 2}};
  m.emplace(std::nan(""), 0);
  EXPECT_TRUE(std::isnan(m.begin()->first));
  EXPECT_FALSE(m.emplace(-std::nan(""), 9).second);
  m.emplace(0.0, 5);
  EXPECT_EQ(m.find(-0.0)->second, 5);
  const DistanceKeyLess less;
  EXPECT_TRUE(less(std::nan(""), -INFINITY));
  EXPECT_TRUE(less(-INFINITY, -1e300));
  EXPECT_TRUE(less(1e300, INFINITY));
}

class MTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = kvs::rocksdb::Db::open(dir_.sub("db"));
    ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
    db_ = *opened;
    tx_.emplace(kvs::Transaction::begin(db_, true).value());
  }
  void TearDown() override {
    if (tx_) (void)tx_->cancel();
  }

  MTreeStore writer() { return MTreeStore(TreeStoreMode::Write, mtree_keys()); }
  MTreeStore reader() { return MTreeStore(TreeStoreMode::Read, mtree_keys()); }

  MTreeNode node(NodeId id) {
    auto got = MTreeStore::load(mtree_keys(), *tx_, id);
    EXPECT_TRUE(got.has_value()) << id << ": " << got.error().to_string();
    return got ? std::move(got->node) : MTreeNode{};
  }
  bool stored(NodeId id) { return tx_->get(key::tree_node_key(mtree_keys(), id).value()).value().has_value(); }
  // Every node the tree stores, by id.
  std::map<NodeId, MTreeNode> all_nodes(const MTree& tree) {
    std::map<NodeId, MTreeNode> out;
    for (NodeId id = 0; id < tree.state().next_node_id; ++id)
      if (stored(id)) out.emplace(id, node(id));
    return out;
  }

  void insert(MTree& tree, const VectorHandle& v, std::uint64_t doc) {
    auto store = writer();
    auto done = tree.insert(*tx_, store, v, doc);
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    ASSERT_TRUE(store.finish(*tx_).has_value());
  }
  // A removal as a record's first copy of a vector takes it (its one holder), or as later copies
  // do (every ball that holds it).
  bool remove(MTree& tree, const VectorHandle& v, std::uint64_t doc,
              MTree::DeleteReach reach = MTree::DeleteReach::FirstHolder) {
    auto store = writer();
    auto done = tree.delete_object(*tx_, store, v, doc, reach);
    EXPECT_TRUE(done.has_value()) << done.error().to_string();
    EXPECT_TRUE(store.finish(*tx_).has_value());
    return done.value_or(false);
  }
  std::vector<std::uint64_t> knn(const MTree& tree, const VectorHandle& q, std::uint64_t k) {
    auto store = reader();
    auto got = tree.knn(*tx_, store, q, k);
    EXPECT_TRUE(got.has_value()) << got.error().to_string();
    return got.value_or(std::vector<std::uint64_t>{});
  }

  // Walks the stored tree: leaves at one depth, no node above the capacity, every parent
  // distance the distance to the node's routing object, every object within the radius of each
  // routing entry above it, no node met twice, no doc id held twice by equal objects; the objects
  // and their doc ids equal `want`.
  void check(const MTree& tree, const std::map<std::vector<double>, std::set<std::uint64_t>>& want) {
    std::map<std::vector<double>, std::set<std::uint64_t>> got;
    std::optional<unsigned> leaf_depth;
    std::set<NodeId> seen;
    struct Above {
      VectorHandle routing;
      double radius;
    };
    std::function<void(NodeId, const VectorHandle&, std::vector<Above>, unsigned)> walk =
        [&](NodeId id, const VectorHandle& parent, std::vector<Above> above, unsigned depth) {
          ASSERT_TRUE(seen.insert(id).second) << "node " << id << " met twice";
          const MTreeNode n = node(id);
          EXPECT_LE(n.len(), tree.state().capacity) << "node " << id;
          const auto parent_distance = [&](const VectorHandle& v) {
            return parent ? distance_between(tree.distance(), parent, v).value() : 0.0;
          };
          if (const auto* leaf = std::get_if<MTreeNode::Leaf>(&n.shape)) {
            if (leaf_depth) {
              EXPECT_EQ(*leaf_depth, depth) << "leaf " << id;
            }
            leaf_depth = depth;
            for (const auto& [object, props] : leaf->entries) {
              EXPECT_DOUBLE_EQ(props.parent_dist, parent_distance(object));
              for (const Above& a : above) {
                EXPECT_LE(distance_between(tree.distance(), a.routing, object).value(), a.radius + 1e-9);
              }
              // An equal object may lie in another leaf too; each doc id of it in one place only.
              const auto& in_place = std::get<VectorElements<double>>(object->elements);
              const std::vector<double> v(in_place.begin(), in_place.end());
              const auto ids = props.docs.ids();
              EXPECT_FALSE(ids.empty());
              for (const std::uint64_t doc : ids) EXPECT_TRUE(got[v].insert(doc).second) << "doc " << doc << " stored twice";
            }
            return;
          }
          for (const auto& [routing, props] : std::get<MTreeNode::Internal>(n.shape).entries) {
            EXPECT_DOUBLE_EQ(props.parent_dist, parent_distance(routing));
            auto deeper = above;
            deeper.push_back({routing, props.radius});
            walk(props.node, routing, deeper, depth + 1);
          }
        };
    if (tree.state().root) walk(*tree.state().root, nullptr, {}, 0);
    EXPECT_EQ(got, want);
    for (NodeId id = 0; id < tree.state().next_node_id; ++id) {
      EXPECT_EQ(stored(id), seen.contains(id)) << "node " << id;
    }
  }

  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::optional<kvs::Transaction> tx_;
};

TEST_F(MTreeTest, SplitPromotesTheFarthestPair) {
  MTree tree(MState::fresh(3).value(), Distance{});
  for (const double x : {0.0, 1.0, 4.0}) insert(tree, f64({x}), static_cast<std::uint64_t>(x));
  EXPECT_EQ(tree.state().root, 0u);
  insert(tree, f64({6.0}), 6);
  ASSERT_EQ(tree.state().root, 2u);
  EXPECT_EQ(tree.state().next_node_id, 3u);
  const MTreeNode root = node(2);
  const auto& entries = std::get<MTreeNode::Internal>(root.shape).entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(*entries.begin()->first, *f64({0.0}));
  EXPECT_EQ(entries.begin()->second, (RoutingProperties{0, 0.0, 1.0}));
  EXPECT_EQ(*std::next(entries.begin())->first, *f64({6.0}));
  EXPECT_EQ(std::next(entries.begin())->second, (RoutingProperties{1, 0.0, 2.0}));
  const MTreeNode kept_node = node(0);
  const auto& kept = std::get<MTreeNode::Leaf>(kept_node.shape).entries;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.begin()->second.parent_dist, 0.0);
  EXPECT_EQ(std::next(kept.begin())->second.parent_dist, 1.0);
  const MTreeNode moved_node = node(1);
  const auto& moved = std::get<MTreeNode::Leaf>(moved_node.shape).entries;
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved.begin()->second.parent_dist, 2.0);
  EXPECT_EQ(std::next(moved.begin())->second.parent_dist, 0.0);
}

TEST_F(MTreeTest, SearchTellsItsQueueAndItsGroups) {
  MTree tree(MState::fresh(3).value(), Distance{});
  for (const double x : {0.0, 1.0, 4.0, 6.0}) insert(tree, f64({x}), static_cast<std::uint64_t>(x));
  ASSERT_EQ(tree.state().root, 2u);  // routing 0.0 over node 0 (0, 1), routing 6.0 over node 1 (4, 6)
  std::vector<log::Event> events;
  {
    log::CapturingSink sink(log::Level::Debug);
    EXPECT_EQ(knn(tree, f64({6.0}), 1), (std::vector<std::uint64_t>{6}));
    events = sink.events();
  }
  ASSERT_EQ(events.size(), 5u);
  for (const auto& e : events) {
    EXPECT_EQ(e.level, log::Level::Debug);
    EXPECT_EQ(e.target, "rererare_core::idx::trees::mtree");
  }
  EXPECT_TRUE(events[0].message.starts_with("Queue add - dist: 4.99")) << events[0].message;
  EXPECT_TRUE(events[0].message.ends_with(" - node: 0")) << events[0].message;
  EXPECT_EQ(events[1].message, "Queue add - dist: 0 - node: 1");
  EXPECT_EQ(events[2].message, "{PriorityResult(2.0): [4]}");
  EXPECT_EQ(events[3].message, "{PriorityResult(0.0): [6], PriorityResult(2.0): [4]}");
  EXPECT_EQ(events[4].message, "sorted_docs: [6]");  // the search's result, once

  // Far bounds are still written out in plain decimal, never with an exponent.
  {
    log::CapturingSink sink(log::Level::Debug);
    knn(tree, f64({1e20}), 1);
    events = sink.events();
  }
  std::size_t queued = 0;
  for (const auto& e : events) {
    if (!e.message.starts_with("Queue add - dist: ")) continue;
    ++queued;
    const std::string bound = e.message.substr(18, e.message.find(" - node: ") - 18);
    EXPECT_EQ(bound.size(), 20u) << e.message;
    EXPECT_EQ(bound.find_first_not_of("0123456789"), std::string::npos) << e.message;
  }
  EXPECT_EQ(queued, 2u);
}

TEST(MTree, MinimumIsHalfTheCapacityRoundedUp) {
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {{2, 1}, {3, 2}, {40, 20}, {65535, 32768}};
  for (const auto& [capacity, minimum] : cases) {
    EXPECT_EQ(MTree(MState::fresh(capacity).value(), Distance{}).minimum(), minimum) << capacity;
  }
}

// From the split example: deleting [4] leaves its leaf underfull; it moves into its sibling and
// the root, left with one child, gives way to it.
TEST_F(MTreeTest, UnderfullLeafMergesAndTheRootShrinks) {
  MTree tree(MState::fresh(3).value(), Distance{});
  for (const double x : {0.0, 1.0, 4.0, 6.0}) insert(tree, f64({x}), static_cast<std::uint64_t>(x));
  EXPECT_TRUE(remove(tree, f64({4.0}), 4));
  EXPECT_EQ(tree.state().root, 0u);
  EXPECT_FALSE(stored(1));
  EXPECT_FALSE(stored(2));
  const MTreeNode merged = node(0);
  const auto& leaf = std::get<MTreeNode::Leaf>(merged.shape).entries;
  ASSERT_EQ(leaf.size(), 3u);
  for (const auto& [object, props] : leaf) EXPECT_EQ(props.parent_dist, 0.0);
  check(tree, {{{0.0}, {0}}, {{1.0}, {1}}, {{6.0}, {6}}});
}

// An underfull leaf whose sibling is too full for both: the two are pooled and split again, the
// underfull leaf's node keeping the first half and a new node taking the second.
TEST_F(MTreeTest, UnderfullLeafRedistributesWithAFullSibling) {
  MTree tree(MState::fresh(3).value(), Distance{});
  for (const double x : {0.0, 1.0, 4.0, 6.0, 7.0}) insert(tree, f64({x}), static_cast<std::uint64_t>(x));
  EXPECT_TRUE(remove(tree, f64({0.0}), 0));
  EXPECT_EQ(tree.state().root, 2u);
  EXPECT_FALSE(stored(1));
  const MTreeNode root = node(2);
  const auto& entries = std::get<MTreeNode::Internal>(root.shape).entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(*entries.begin()->first, *f64({1.0}));
  EXPECT_EQ(entries.begin()->second, (RoutingProperties{0, 0.0, 3.0}));
  EXPECT_EQ(*std::next(entries.begin())->first, *f64({7.0}));
  EXPECT_EQ(std::next(entries.begin())->second, (RoutingProperties{3, 0.0, 1.0}));
  check(tree, {{{1.0}, {1}}, {{4.0}, {4}}, {{6.0}, {6}}, {{7.0}, {7}}});
}

TEST_F(MTreeTest, NodesOfZeroDistancesStillSplit) {
  // Parallel vectors are all at cosine distance 0.0.
  MTree tree(MState::fresh(2).value(), Distance{Distance::Kind::Cosine, 0});
  std::map<std::vector<double>, std::set<std::uint64_t>> want;
  for (std::uint64_t i = 1; i <= 6; ++i) {
    const std::vector<double> v{static_cast<double>(i), 0.0};
    insert(tree, f64(v), i);
    want[v] = {i};
  }
  check(tree, want);
  EXPECT_EQ(knn(tree, f64({1.0, 0.0}), 2), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MTreeTest, EqualVectorsShareAnObjectAndLeaveWithTheirLastDoc) {
  MTree tree(MState::fresh(2).value(), Distance{});
  insert(tree, f64({1.0, 2.0}), 1);
  insert(tree, f64({1.0, 2.0}), 2);
  check(tree, {{{1.0, 2.0}, {1, 2}}});
  EXPECT_FALSE(remove(tree, f64({1.0, 2.0}), 9));
  EXPECT_FALSE(remove(tree, f64({5.0, 5.0}), 1));
  EXPECT_TRUE(remove(tree, f64({1.0, 2.0}), 1));
  check(tree, {{{1.0, 2.0}, {2}}});
  EXPECT_TRUE(remove(tree, f64({1.0, 2.0}), 2));
  EXPECT_EQ(tree.state().root, std::nullopt);
  EXPECT_EQ(tree.state().next_node_id, 1u);
  EXPECT_FALSE(stored(0));
  EXPECT_EQ(knn(tree, f64({1.0, 2.0}), 3), std::vector<std::uint64_t>{});
}

TEST_F(MTreeTest, ReadStoresRefuseWritesAndWriteStoresRefuseSearches) {
  MTree tree(MState::fresh(2).value(), Distance{});
  auto store = reader();
  EXPECT_EQ(tree.insert(*tx_, store, f64({1.0}), 1).error().to_string(),
            "The database encountered unreachable logic: TreeStore::new_node");
  insert(tree, f64({1.0}), 1);
  auto w = writer();
  EXPECT_EQ(tree.knn(*tx_, w, f64({1.0}), 1).error().to_string(),
            "The database encountered unreachable logic: TreeStore::get_node");
}

// Random inserts and deletes at several capacities and under each distance an index computes
// with, over small integer coordinates so that equal vectors, ties and deep repairs all happen.
// The cosine distance breaks the triangle inequality, so radii and bounds must not rely on it.
// The same random inserts and deletes, removing through every ball that holds the object, and
// through the one holder with the removals' hints off, roomy and so tight that they are let go at
// almost every leaf: each run matches brute force, and the hints change nothing the tree stores
// (a removal takes the document's one holder, found either way).
TEST_F(MTreeTest, RandomInsertsAndDeletesMatchBruteForce) {
  const struct {
    Distance distance;
    int lowest;  // the smallest coordinate: the cosine takes no zero vector
  } kinds[] = {{Distance{}, 0}, {Distance{Distance::Kind::Manhattan, 0}, 0}, {Distance::minkowski(3), 0},
               {Distance{Distance::Kind::Cosine, 0}, 1}};
  for (const auto& kind : kinds) {
    for (const std::uint16_t capacity : {2, 3, 4, 7}) {
      std::vector<std::vector<std::map<NodeId, MTreeNode>>> runs;
      const struct {
        MTree::DeleteReach reach;
        std::size_t hints_cap;
      } roads[] = {{MTree::DeleteReach::EveryBall, 0},
                   {MTree::DeleteReach::FirstHolder, 0},
                   {MTree::DeleteReach::FirstHolder, std::size_t{1} << 20},
                   {MTree::DeleteReach::FirstHolder, 300}};
      for (const auto& [reach, hints_cap] : roads) {
        SCOPED_TRACE(kind.distance.to_string() + " capacity " + std::to_string(capacity) + " every ball " +
                     std::to_string(reach == MTree::DeleteReach::EveryBall) + " hints " + std::to_string(hints_cap));
        ASSERT_TRUE(tx_->cancel().has_value());
        tx_.emplace(kvs::Transaction::begin(db_, true).value());
        MTree tree(MState::fresh(capacity).value(), kind.distance);
        tree.hints().set_cap(hints_cap);
        std::vector<std::map<NodeId, MTreeNode>>& snapshots = runs.emplace_back();
        std::mt19937_64 rng(capacity * 7919U);
        std::uniform_int_distribution<int> coord(kind.lowest, 9);
        std::map<std::uint64_t, std::vector<double>> docs;
        std::map<std::vector<double>, std::set<std::uint64_t>> want;
        for (int step = 0; step < 500; ++step) {
          const bool add = docs.empty() || rng() % 3 != 0;
          if (add) {
            const std::uint64_t doc = rng() % 400;
            if (docs.contains(doc)) continue;
            const std::vector<double> v{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
            insert(tree, f64(v), doc);
            docs[doc] = v;
            want[v].insert(doc);
          } else {
            auto at = docs.begin();
            std::advance(at, static_cast<long>(rng() % docs.size()));
            EXPECT_TRUE(remove(tree, f64(at->second), at->first, reach));
            want[at->second].erase(at->first);
            if (want[at->second].empty()) want.erase(at->second);
            docs.erase(at);
          }
          if (step % 25 == 0 || step > 480) {
            check(tree, want);
            if (HasFailure()) return;
            snapshots.push_back(all_nodes(tree));
            // Nearest neighbours: every doc up to the k-th distance, by distance then doc id.
            const VectorHandle q = f64({static_cast<double>(coord(rng)), static_cast<double>(coord(rng))});
            const std::uint64_t k = rng() % 10;
            std::vector<std::pair<double, std::uint64_t>> all;
            for (const auto& [doc, v] : docs) all.emplace_back(distance_between(tree.distance(), f64(v), q).value(), doc);
            std::sort(all.begin(), all.end());
            std::vector<std::uint64_t> expected;
            for (const auto& [d, doc] : all) {
              if (k == 0 || (expected.size() >= k && d > all[k - 1].first)) break;
              expected.push_back(doc);
            }
            EXPECT_EQ(knn(tree, q, k), expected) << "step " << step << " k " << k;
          }
        }
        // Everything out again: the tree empties.
        while (!docs.empty()) {
          auto at = docs.begin();
          EXPECT_TRUE(remove(tree, f64(at->second), at->first, reach));
          docs.erase(at);
          if (docs.size() % 16 == 0) snapshots.push_back(all_nodes(tree));
        }
        EXPECT_EQ(tree.state().root, std::nullopt);
        check(tree, {});
        // A document removed again, or never held, is not found and changes nothing.
        EXPECT_FALSE(remove(tree, f64({1.0, 1.0}), 7, reach));
      }
      ASSERT_EQ(runs.size(), 4u);
      EXPECT_TRUE(runs[1] == runs[2]) << kind.distance.to_string() << " capacity " << capacity;
      EXPECT_TRUE(runs[1] == runs[3]) << kind.distance.to_string() << " capacity " << capacity;
    }
  }
}

// A stale hint (the document moved by a merge, or gone) is checked and passed over: removals
// after many merges and redistributions still find every document, with the hints kept all along.
TEST_F(MTreeTest, StaleHintsAreCheckedAndPassedOver) {
  MTree tree(MState::fresh(3).value(), Distance{});
  tree.hints().set_cap(std::size_t{1} << 20);
  std::map<std::vector<double>, std::set<std::uint64_t>> want;
  for (std::uint64_t doc = 0; doc < 60; ++doc) {
    const std::vector<double> v{static_cast<double>(doc % 13), static_cast<double>(doc * 7 % 11)};
    insert(tree, f64(v), doc);
    want[v].insert(doc);
  }
  // Every document hinted by a search that reads the whole tree: one that no leaf holds.
  EXPECT_FALSE(remove(tree, f64({100.0, 100.0}), 999));
  for (std::uint64_t doc = 0; doc < 60; doc += 2) {
    const std::vector<double> v{static_cast<double>(doc % 13), static_cast<double>(doc * 7 % 11)};
    ASSERT_TRUE(remove(tree, f64(v), doc)) << doc;
    want[v].erase(doc);
    if (want[v].empty()) want.erase(v);
    // Removed once, a document's hint names a leaf that no longer holds it.
    EXPECT_FALSE(remove(tree, f64(v), doc)) << doc;
  }
  check(tree, want);
  for (std::uint64_t doc = 1; doc < 60; doc += 2) {
    const std::vector<double> v{static_cast<double>(doc % 13), static_cast<double>(doc * 7 % 11)};
    ASSERT_TRUE(remove(tree, f64(v), doc)) << doc;
  }
  EXPECT_EQ(tree.state().root, std::nullopt);
  check(tree, {});
}

// A hint that names a real leaf and path, but a leaf holding the document's object under other
// documents only, is passed over: the removal still finds the document where it lies.
TEST_F(MTreeTest, AHintToALeafOfTheSameObjectUnderOtherDocumentsIsPassedOver) {
  MTree tree(MState::fresh(3).value(), Distance{});
  tree.hints().set_cap(std::size_t{1} << 20);
  // Twelve documents to each of five objects: equal objects lie in several leaves.
  const auto vec = [](std::uint64_t doc) { return std::vector<double>{static_cast<double>(doc % 5), 0.0}; };
  for (std::uint64_t doc = 0; doc < 60; ++doc) insert(tree, f64(vec(doc)), doc);
  // The first search walks every node (its searches so far count as the whole tree), noting all.
  tree.hints().add_searched(std::uint64_t{1} << 40);
  EXPECT_FALSE(remove(tree, f64({100.0, 100.0}), 999));
  ASSERT_TRUE(tree.hints().walked());
  // Every document hinted to one leaf holding an object of each kind, or as many as it can.
  std::optional<NodeId> target;
  std::size_t best = 0;
  for (const auto& [id, n] : all_nodes(tree))
    if (const auto* leaf = std::get_if<MTreeNode::Leaf>(&n.shape); leaf && leaf->entries.size() > best) {
      best = leaf->entries.size();
      target = id;
    }
  ASSERT_TRUE(target.has_value());
  MTreeNode::Leaf every;
  for (std::uint64_t doc = 0; doc < 60; ++doc) every.entries[f64(vec(doc))].docs.insert(doc);
  tree.hints().saw_leaf(*target, every);
  std::map<std::vector<double>, std::set<std::uint64_t>> want;
  for (std::uint64_t doc = 0; doc < 60; ++doc) want[vec(doc)].insert(doc);
  for (std::uint64_t doc = 0; doc < 60; doc += 3) {
    ASSERT_TRUE(remove(tree, f64(vec(doc)), doc)) << doc;
    want[vec(doc)].erase(doc);
    if (want[vec(doc)].empty()) want.erase(vec(doc));
    tree.hints().saw_leaf(*target, every);
  }
  check(tree, want);
}

}  // namespace engine_idx_trees_mtree_test
}  // namespace tolvane::idx
