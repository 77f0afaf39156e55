// The B-tree over a real store: the worked examples of insertion and deletion, the store traffic
// (what is written, what is left alone), damaged trees, statistics, and random inserts and
// deletes against an ordered map with the tree's invariants checked after every step.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/btree.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace tolvane::idx {
namespace engine_idx_trees_btree_test {

KeyBytes kb(std::string_view s) { return KeyBytes(s.begin(), s.end()); }
std::string text_of(const KeyBytes& k) { return std::string(k.begin(), k.end()); }

key::TreeNodeProvider tree_keys(key::TreeNodeKind kind) {
  return {kind, std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{"room_north", "cams", "cam_a", "ix_bt"})};
}

template <class K>
struct KeySetKind {
  static constexpr key::TreeNodeKind kind = key::TreeNodeKind::DocIds;
};
template <>
struct KeySetKind<FSTKeys> {
  static constexpr key::TreeNodeKind kind = key::TreeNodeKind::Terms;
};

// What the tree looks like in the store, node by node, read through a fresh read store.
template <class K>
struct Shape {
  using Node = BTreeNode<K>;
  std::map<NodeId, Node> nodes;
};

class BTreeTest : public ::testing::Test {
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

  template <class K>
  TreeStore<BTreeNode<K>> writer() {
    return TreeStore<BTreeNode<K>>(TreeStoreMode::Write, tree_keys(KeySetKind<K>::kind));
  }
  template <class K>
  TreeStore<BTreeNode<K>> reader() {
    return TreeStore<BTreeNode<K>>(TreeStoreMode::Read, tree_keys(KeySetKind<K>::kind));
  }

  // One operation in a store of its own, written back at its end.
  template <class K, class Op>
  auto in_store(Op&& op) {
    auto store = writer<K>();
    auto result = op(store);
    auto finished = store.finish(*tx_);
    EXPECT_TRUE(finished.has_value()) << finished.error().to_string();
    return result;
  }

  template <class K>
  void insert(BTree<K>& tree, std::string_view key, std::uint64_t payload) {
    auto done = in_store<K>([&](auto& store) { return tree.insert(*tx_, store, kb(key), payload); });
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
  }
  template <class K>
  std::optional<std::uint64_t> remove(BTree<K>& tree, std::string_view key) {
    auto done = in_store<K>([&](auto& store) { return tree.delete_key(*tx_, store, kb(key)); });
    EXPECT_TRUE(done.has_value()) << done.error().to_string();
    return done.value_or(std::nullopt);
  }
  template <class K>
  std::optional<std::uint64_t> find(const BTree<K>& tree, std::string_view key) {
    auto store = reader<K>();
    auto got = tree.search(*tx_, store, kb(key));
    EXPECT_TRUE(got.has_value()) << got.error().to_string();
    return got.value_or(std::nullopt);
  }

  // One sorted run of changes (none: the key leaves) through apply_sorted, in a store of its own,
  // and the model given the same changes.
  using SortedChanges = std::map<std::string, std::optional<std::uint64_t>>;
  Result<void> apply_run(BTree<TrieKeys>& tree, const SortedChanges& run, std::map<std::string, std::uint64_t>& model) {
    auto at = run.begin();
    const NextKeyChange next = [&](KeyChange& change) -> Result<bool> {
      if (at == run.end()) return false;
      change.key = kb(at->first);
      change.payload = at->second;
      ++at;
      return true;
    };
    Result<void> done = in_store<TrieKeys>([&](auto& store) { return tree.apply_sorted(*tx_, store, next); });
    for (const auto& [k, p] : run) {
      if (p) {
        model[k] = *p;
      } else {
        model.erase(k);
      }
    }
    return done;
  }

  template <class K>
  BTreeNode<K> node(NodeId id) {
    auto got = TreeStore<BTreeNode<K>>::load(tree_keys(KeySetKind<K>::kind), *tx_, id);
    EXPECT_TRUE(got.has_value()) << id << ": " << got.error().to_string();
    return got ? std::move(got->node) : BTreeNode<K>{};
  }
  template <class K>
  bool stored(NodeId id) {
    return tx_->get(key::tree_node_key(tree_keys(KeySetKind<K>::kind), id).value()).value().has_value();
  }
  template <class K>
  std::vector<std::string> keys_in(NodeId id) {
    std::vector<std::string> out;
    for (const auto& [k, p] : node<K>(id).keys().entries()) out.push_back(text_of(k));
    return out;
  }

  // Walks the whole tree: keys in order equal `want`, leaves at one depth, every node but the
  // root within [t-1, 2t-1] keys, internal nodes one child more than keys, no node met twice,
  // and no record left under an id the tree no longer uses.
  template <class K>
  void check(const BTree<K>& tree, const std::map<std::string, std::uint64_t>& want) {
    const std::uint32_t t = tree.state().minimum_degree;
    std::vector<std::pair<std::string, std::uint64_t>> got;
    std::optional<std::uint32_t> leaf_depth;
    std::set<NodeId> seen;
    std::function<void(NodeId, std::uint32_t)> walk = [&](NodeId id, std::uint32_t depth) {
      ASSERT_TRUE(seen.insert(id).second) << "node met twice: " << id;
      ASSERT_LT(id, tree.state().next_node_id);
      const BTreeNode<K> n = node<K>(id);
      const auto entries = n.keys().entries();
      const bool is_root = id == tree.state().root;
      EXPECT_LE(entries.size(), 2 * t - 1) << id;
      if (!is_root) {
        EXPECT_GE(entries.size(), t - 1) << id;
      }
      if (const auto* children = n.children()) {
        ASSERT_EQ(children->size(), entries.size() + 1) << id;
        for (std::size_t i = 0; i < children->size(); ++i) {
          walk((*children)[i], depth + 1);
          if (i < entries.size()) got.emplace_back(text_of(entries[i].first), entries[i].second);
        }
      } else {
        if (!is_root) {
          EXPECT_FALSE(entries.empty());
        }
        if (!leaf_depth) leaf_depth = depth;
        EXPECT_EQ(depth, *leaf_depth) << "leaf " << id;
        for (const auto& [k, p] : entries) got.emplace_back(text_of(k), p);
      }
    };
    if (tree.state().root) walk(*tree.state().root, 1);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>(want.begin(), want.end())));
    for (NodeId id = 0; id < tree.state().next_node_id; ++id) {
      EXPECT_EQ(stored<K>(id), seen.contains(id)) << "record of node " << id;
    }
  }

  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  std::optional<kvs::Transaction> tx_;
};

template <class K = TrieKeys>
BTree<K> fresh_tree(std::uint32_t degree) {
  return BTree<K>::from_state(BState::fresh(degree).value()).value();
}

TEST_F(BTreeTest, DegreeBelowTwoBuildsNoTree) {
  for (const std::uint32_t degree : {0u, 1u}) {
    auto tree = BTree<TrieKeys>::from_state(BState{degree, std::nullopt, 0, 0});
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().to_string(), "Internal database error: Minimum degree should be >= 2");
  }
  EXPECT_EQ(fresh_tree(2).full_size(), 3u);
  EXPECT_EQ(fresh_tree(100).full_size(), 199u);
}

TEST_F(BTreeTest, EmptyTreeTouchesNoNode) {
  auto tree = fresh_tree(2);
  auto store = writer<TrieKeys>();
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("a")).value(), std::nullopt);
  EXPECT_EQ(tree.delete_key(*tx_, store, kb("a")).value(), std::nullopt);
  EXPECT_EQ(store.held_nodes(), 0u);
  EXPECT_FALSE(store.finish(*tx_).value());
  EXPECT_EQ(find(tree, "a"), std::nullopt);
  auto wrong = writer<TrieKeys>();
  EXPECT_EQ(tree.gather_statistics(*tx_, wrong).value(), BTreeStatistics{});
}

// Degree 2: a, b, c fill leaf 0; d splits it under a new root 1, with c and d in the new leaf 2.
TEST_F(BTreeTest, WorkedInsertionAtDegreeTwo) {
  auto tree = fresh_tree(2);
  insert(tree, "a", 1);
  EXPECT_EQ(tree.state().root, 0u);
  EXPECT_EQ(tree.state().next_node_id, 1u);
  insert(tree, "b", 2);
  insert(tree, "c", 3);
  EXPECT_EQ(keys_in<TrieKeys>(0), (std::vector<std::string>{"a", "b", "c"}));
  insert(tree, "d", 4);
  EXPECT_EQ(tree.state().root, 1u);
  EXPECT_EQ(tree.state().next_node_id, 3u);
  EXPECT_EQ(keys_in<TrieKeys>(1), (std::vector<std::string>{"b"}));
  EXPECT_EQ(*node<TrieKeys>(1).children(), (std::vector<NodeId>{0, 2}));
  EXPECT_EQ(keys_in<TrieKeys>(0), (std::vector<std::string>{"a"}));
  EXPECT_EQ(keys_in<TrieKeys>(2), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(tree.state().generation, 0u);
  for (const auto& [k, p] : std::vector<std::pair<std::string, std::uint64_t>>{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}) {
    EXPECT_EQ(find(tree, k), p) << k;
  }
  EXPECT_EQ(find(tree, "e"), std::nullopt);
  EXPECT_EQ(find(tree, ""), std::nullopt);
}

TEST_F(BTreeTest, ReplacingAPayloadWritesOnlyItsNode) {
  auto tree = fresh_tree(2);
  for (const char* k : {"a", "b", "c", "d"}) insert(tree, k, 1);
  ASSERT_TRUE(tx_->commit().has_value());
  tx_.emplace(kvs::Transaction::begin(db_, true).value());
  struct Case {
    std::string key;
    NodeId node;
  };
  for (const Case& c : {Case{"b", 1}, Case{"d", 2}}) {
    SCOPED_TRACE(c.key);
    auto store = writer<TrieKeys>();
    ASSERT_TRUE(tree.insert(*tx_, store, kb(c.key), 9).has_value());
    EXPECT_EQ(store.updated_count(), 1u);
    ASSERT_TRUE(store.finish(*tx_).value());
    EXPECT_EQ(node<TrieKeys>(c.node).keys().get(kb(c.key)), 9u);
    EXPECT_EQ(tree.state().next_node_id, 3u);
  }
  // A search through a write store reads the shared nodes, takes none into the store and writes
  // nothing; one it holds changed it reads as changed.
  auto store = writer<TrieKeys>();
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("d")).value(), 9u);
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("zz")).value(), std::nullopt);
  EXPECT_EQ(store.held_nodes(), 0u);
  ASSERT_TRUE(tree.insert(*tx_, store, kb("d"), 11).has_value());
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("d")).value(), 11u);
  EXPECT_EQ(tree.search(*tx_, reader<TrieKeys>(), kb("d")).value(), 9u);
  EXPECT_TRUE(store.finish(*tx_).value());
}

// A full root is split before the descent, even when it holds the key itself; a key equal to the
// median of a full child met on the way down ends in the parent with the new payload.
TEST_F(BTreeTest, FullNodesOnTheWaySplitAndTheMedianKeepsOnePlace) {
  auto tree = fresh_tree(2);
  for (const char* k : {"a", "b", "c"}) insert(tree, k, 1);
  insert(tree, "b", 5);
  EXPECT_EQ(tree.state().root, 1u);
  EXPECT_EQ(keys_in<TrieKeys>(1), (std::vector<std::string>{"b"}));
  EXPECT_EQ(node<TrieKeys>(1).keys().get(kb("b")), 5u);
  check(tree, {{"a", 1}, {"b", 5}, {"c", 1}});

  // Leaf 2 full with c, d, e: inserting d again splits it and d moves up with its new payload.
  insert(tree, "d", 1);
  insert(tree, "e", 1);
  insert(tree, "d", 7);
  EXPECT_EQ(keys_in<TrieKeys>(1), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(node<TrieKeys>(1).keys().get(kb("d")), 7u);
  check(tree, {{"a", 1}, {"b", 5}, {"c", 1}, {"d", 7}, {"e", 1}});
}

// A writer's descent through a terms tree's inner node leaves the node in its store unpacked, so
// that the next descents halve its keys instead of walking its map; unchanged, it is not written.
TEST_F(BTreeTest, ADescentUnpacksTheInnerTermsNodesItPassesAndWritesNoneUnchanged) {
  auto tree = fresh_tree<FSTKeys>(2);
  for (const char* k : {"a", "c", "e", "g", "i"}) insert(tree, k, 1);
  ASSERT_TRUE(tx_->commit().has_value());
  tx_.emplace(kvs::Transaction::begin(db_, true).value());
  const NodeId root = *tree.state().root;
  ASSERT_NE(node<FSTKeys>(root).children(), nullptr);
  const auto root_bytes = tx_->get(key::tree_node_key(tree_keys(key::TreeNodeKind::Terms), root).value()).value();
  auto store = writer<FSTKeys>();
  // Through the shared node only: nothing is held, so nothing is unpacked.
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("e")).value(), 1u);
  EXPECT_EQ(store.held_nodes(), 0u);
  ASSERT_TRUE(tree.insert(*tx_, store, kb("b"), 2).has_value());
  EXPECT_EQ(store.updated_count(), 1u);
  const auto held = store.view_node(*tx_, root).value();
  EXPECT_FALSE(held->node.keys().is_compiled());
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("b")).value(), 2u);
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("g")).value(), 1u);
  EXPECT_EQ(tree.search_mut(*tx_, store, kb("h")).value(), std::nullopt);
  ASSERT_TRUE(store.finish(*tx_).value());
  EXPECT_EQ(tx_->get(key::tree_node_key(tree_keys(key::TreeNodeKind::Terms), root).value()).value(), root_bytes);
  check(tree, {{"a", 1}, {"b", 2}, {"c", 1}, {"e", 1}, {"g", 1}, {"i", 1}});
}

// One writer over a terms tree across many inserts, as a statement's records go: its store
// written out every few keys (letting go of what it holds) and its inner nodes unpacked and held
// from one descent to the next, at every count where the tree turns: empty, one key, a root leaf
// one short of full, full, one past (the first inner node), several leaves, and five levels.
// Each key is found through the writer as it goes, and every one, once it finishes, through a
// read store, in a sound tree.
TEST_F(BTreeTest, OneTermsWriterAcrossWriteOutsAgainstAnOrderedMap) {
  constexpr std::uint32_t kDegree = 3;
  constexpr std::size_t kPage = 2 * kDegree - 1;
  struct Case {
    std::size_t count;
    std::uint32_t depth;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {kPage - 1, 1}, {kPage, 1}, {kPage + 1, 2}, {3 * kPage, 2}, {40 * kPage, 5}};
  for (const auto& [count, want_depth] : cases) {
    for (const std::size_t every : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
      SCOPED_TRACE(::testing::Message() << count << " keys, a write-out every " << every);
      (void)tx_->cancel();
      tx_.emplace(kvs::Transaction::begin(db_, true).value());
      auto tree = fresh_tree<FSTKeys>(kDegree);
      std::map<std::string, std::uint64_t> model;
      auto store = writer<FSTKeys>();
      for (std::size_t i = 0; i < count; ++i) {
        // Numbers as text, in the order they come: each lands among the keys before it.
        const std::string k = std::to_string(i);
        ASSERT_EQ(tree.search_mut(*tx_, store, kb(k)).value(), std::nullopt);
        ASSERT_TRUE(tree.insert(*tx_, store, kb(k), i + 1).has_value());
        model[k] = i + 1;
        ASSERT_EQ(tree.search_mut(*tx_, store, kb(k)).value(), i + 1);
        const std::string earlier = std::to_string(i / 2);
        ASSERT_EQ(tree.search_mut(*tx_, store, kb(earlier)).value(), model.at(earlier));
        if ((i + 1) % every == 0) ASSERT_TRUE(store.write_out(*tx_, 1).has_value());
      }
      ASSERT_TRUE(store.finish(*tx_).has_value());
      check(tree, model);
      const std::uint32_t depth = tree.gather_statistics(*tx_, reader<FSTKeys>()).value().max_depth;
      EXPECT_EQ(depth, want_depth);
      for (const auto& [k, payload] : model) ASSERT_EQ(find(tree, k), payload) << k;
      EXPECT_EQ(find(tree, "x"), std::nullopt);
      if (HasFailure()) return;
    }
  }
}

TEST_F(BTreeTest, ReadStoreRefusesChangesAndWriteStoreRefusesReads) {
  auto tree = fresh_tree(2);
  auto read = reader<TrieKeys>();
  auto empty_insert = tree.insert(*tx_, read, kb("a"), 1);
  ASSERT_FALSE(empty_insert.has_value());
  EXPECT_EQ(empty_insert.error().to_string(), "The database encountered unreachable logic: TreeStore::new_node");
  EXPECT_EQ(tree.state().next_node_id, 1u);
  EXPECT_EQ(tree.state().root, std::nullopt);

  auto built = fresh_tree(2);
  insert(built, "a", 1);
  struct Case {
    std::string name;
    std::string text;
    std::function<std::string()> run;
  };
  auto text = [](auto r) { return r.has_value() ? std::string("ok") : r.error().to_string(); };
  const std::vector<Case> cases = {
      {"insert", "TreeStore::get_node_mut", [&] { return text(built.insert(*tx_, read, kb("b"), 1)); }},
      {"search_mut", "TreeStore::view_node", [&] { return text(built.search_mut(*tx_, read, kb("a"))); }},
      {"delete", "TreeStore::get_node_mut", [&] { return text(built.delete_key(*tx_, read, kb("a"))); }},
      {"search", "TreeStore::get_node", [&] {
         auto w = writer<TrieKeys>();
         return text(built.search(*tx_, w, kb("a")));
       }},
      {"statistics", "TreeStore::peek_node", [&] {
         auto w = writer<TrieKeys>();
         return text(built.gather_statistics(*tx_, w));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), "The database encountered unreachable logic: " + c.text);
  }
}

// Nodes reach the key-value store only at finish: a store dropped after an insertion that split
// the root, or after a deletion that merged, leaves every record as it was.
TEST_F(BTreeTest, AbandonedUpdatesWriteNothing) {
  auto tree = fresh_tree(2);
  for (const char* k : {"a", "b", "c"}) insert(tree, k, 1);
  auto records = [&] {
    std::vector<std::optional<kvs::Val>> out;
    for (NodeId id = 0; id < 8; ++id) {
      out.push_back(tx_->get(key::tree_node_key(tree_keys(key::TreeNodeKind::DocIds), id).value()).value());
    }
    return out;
  };
  const auto before = records();
  {
    auto store = writer<TrieKeys>();
    ASSERT_TRUE(tree.insert(*tx_, store, kb("d"), 1).has_value());
    EXPECT_EQ(store.updated_count(), 3u);
  }
  EXPECT_EQ(records(), before);
  // The owner keeps the tree only from a finished store; this one starts again from the records.
  auto kept = fresh_tree(2);
  for (const char* k : {"a", "b", "c", "d"}) insert(kept, k, 1);
  const auto grown = records();
  {
    auto store = writer<TrieKeys>();
    ASSERT_TRUE(kept.delete_key(*tx_, store, kb("d")).has_value());
    ASSERT_TRUE(kept.delete_key(*tx_, store, kb("b")).has_value());
    EXPECT_EQ(store.removed_count(), 1u);
  }
  EXPECT_EQ(records(), grown);
}

TEST_F(BTreeTest, DeletionEdgeCases) {
  // The only key of a leaf root: the leaf goes and the tree is empty.
  auto single = fresh_tree(2);
  insert(single, "a", 4);
  EXPECT_EQ(remove(single, "a"), 4u);
  EXPECT_EQ(single.state().root, std::nullopt);
  EXPECT_FALSE(stored<TrieKeys>(0));
  EXPECT_EQ(remove(single, "a"), std::nullopt);

  // The only key of an internal root over two minimal children: the children merge and the
  // root stays, keyless over its one child, until the next deletion passes through it.
  auto tree = fresh_tree(2);
  for (const char* k : {"a", "b", "c", "d"}) insert(tree, k, 1);
  EXPECT_EQ(remove(tree, "d"), 1u);
  EXPECT_EQ(remove(tree, "b"), 1u);
  EXPECT_EQ(tree.state().root, 1u);
  EXPECT_TRUE(keys_in<TrieKeys>(1).empty());
  EXPECT_EQ(*node<TrieKeys>(1).children(), (std::vector<NodeId>{0}));
  EXPECT_EQ(keys_in<TrieKeys>(0), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(stored<TrieKeys>(2));
  EXPECT_EQ(find(tree, "c"), 1u);
  EXPECT_EQ(remove(tree, "zz"), std::nullopt);
  EXPECT_EQ(tree.state().root, 0u);
  EXPECT_FALSE(stored<TrieKeys>(1));
  check(tree, {{"a", 1}, {"c", 1}});
}

// A key two levels above the leaves with a left child to spare: its own payload comes back and
// its predecessor takes its place with the predecessor's payload.
TEST_F(BTreeTest, DeletingAnInternalKeyReportsItsOwnPayload) {
  auto tree = fresh_tree(2);
  std::map<std::string, std::uint64_t> want;
  // Inserted from z down, left halves stay full enough to lend.
  for (std::uint64_t i = 0; i < 26; ++i) {
    const std::string k(1, static_cast<char>('z' - i));
    insert(tree, k, i + 100);
    want[k] = i + 100;
  }
  // A key of an internal node over internal children whose left child can lend.
  std::string victim;
  std::vector<NodeId> todo{*tree.state().root};
  while (victim.empty() && !todo.empty()) {
    const auto n = node<TrieKeys>(todo.back());
    todo.pop_back();
    const auto* children = n.children();
    if (!children || !node<TrieKeys>(children->front()).is_internal()) continue;
    const auto entries = n.keys().entries();
    for (std::size_t i = 0; i < entries.size() && victim.empty(); ++i) {
      if (keys_in<TrieKeys>((*children)[i]).size() >= 2) victim = text_of(entries[i].first);
    }
    todo.insert(todo.end(), children->begin(), children->end());
  }
  ASSERT_FALSE(victim.empty());
  EXPECT_EQ(remove(tree, victim), want[victim]);
  want.erase(victim);
  check(tree, want);
  EXPECT_EQ(remove(tree, victim), std::nullopt);
}

TrieKeys trie_of(std::vector<std::pair<std::string, std::uint64_t>> entries) {
  TrieKeys keys;
  for (const auto& [k, p] : entries) keys.insert(kb(k), p);
  return keys;
}

// Deletion looks at the right sibling first; the left one serves only the last child, and
// between internal nodes the borrowed key brings the sibling's last child along.
TEST_F(BTreeTest, DeletionBorrowsAndMergesByTheSiblingRule) {
  auto plant = [&](std::vector<std::pair<NodeId, TrieNode>> nodes, NodeId root) {
    for (NodeId id = 0; id < 20; ++id) {
      EXPECT_TRUE(tx_->del(key::tree_node_key(tree_keys(key::TreeNodeKind::DocIds), id).value()).has_value());
    }
    auto store = writer<TrieKeys>();
    for (auto& [id, n] : nodes) EXPECT_TRUE(store.set_node(store.new_node(id, std::move(n)).value(), true).has_value());
    EXPECT_TRUE(store.finish(*tx_).has_value());
    return BTree<TrieKeys>::from_state(BState{2, root, 20, 0}).value();
  };
  {
    SCOPED_TRACE("a minimal middle child merges with its minimal right sibling");
    auto tree = plant({{9, TrieNode::internal(trie_of({{"b", 2}, {"d", 4}}), {0, 1, 2})},
                       {0, TrieNode::leaf(trie_of({{"a", 1}, {"aa", 1}}))},
                       {1, TrieNode::leaf(trie_of({{"c", 3}}))},
                       {2, TrieNode::leaf(trie_of({{"e", 5}}))}},
                      9);
    EXPECT_EQ(remove(tree, "c"), 3u);
    EXPECT_EQ(keys_in<TrieKeys>(9), (std::vector<std::string>{"b"}));
    EXPECT_EQ(keys_in<TrieKeys>(0), (std::vector<std::string>{"a", "aa"}));
    EXPECT_EQ(keys_in<TrieKeys>(1), (std::vector<std::string>{"d", "e"}));
    EXPECT_FALSE(stored<TrieKeys>(2));
    check(tree, {{"a", 1}, {"aa", 1}, {"b", 2}, {"d", 4}, {"e", 5}});
  }
  {
    SCOPED_TRACE("a minimal last child borrows from its left sibling, children and all");
    auto tree = plant({{9, TrieNode::internal(trie_of({{"m", 13}}), {10, 11})},
                       {10, TrieNode::internal(trie_of({{"c", 3}, {"f", 6}}), {1, 2, 3})},
                       {11, TrieNode::internal(trie_of({{"p", 16}}), {4, 5})},
                       {1, TrieNode::leaf(trie_of({{"a", 1}}))},
                       {2, TrieNode::leaf(trie_of({{"d", 4}}))},
                       {3, TrieNode::leaf(trie_of({{"g", 7}}))},
                       {4, TrieNode::leaf(trie_of({{"n", 14}}))},
                       {5, TrieNode::leaf(trie_of({{"q", 17}}))}},
                      9);
    EXPECT_EQ(remove(tree, "q"), 17u);
    EXPECT_EQ(keys_in<TrieKeys>(9), (std::vector<std::string>{"f"}));
    EXPECT_EQ(*node<TrieKeys>(10).children(), (std::vector<NodeId>{1, 2}));
    EXPECT_EQ(keys_in<TrieKeys>(11), (std::vector<std::string>{"m"}));
    EXPECT_EQ(*node<TrieKeys>(11).children(), (std::vector<NodeId>{3, 4}));
    EXPECT_EQ(keys_in<TrieKeys>(4), (std::vector<std::string>{"n", "p"}));
    EXPECT_FALSE(stored<TrieKeys>(5));
    check(tree, {{"a", 1}, {"c", 3}, {"d", 4}, {"f", 6}, {"g", 7}, {"m", 13}, {"n", 14}, {"p", 16}});
  }
  {
    SCOPED_TRACE("both children of an internal key minimal: they merge and the key leaves from there");
    auto tree = plant({{9, TrieNode::internal(trie_of({{"b", 2}, {"d", 4}}), {0, 1, 2})},
                       {0, TrieNode::leaf(trie_of({{"a", 1}}))},
                       {1, TrieNode::leaf(trie_of({{"c", 3}}))},
                       {2, TrieNode::leaf(trie_of({{"e", 5}, {"f", 6}}))}},
                      9);
    EXPECT_EQ(remove(tree, "b"), 2u);
    EXPECT_EQ(keys_in<TrieKeys>(9), (std::vector<std::string>{"d"}));
    EXPECT_EQ(keys_in<TrieKeys>(0), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(stored<TrieKeys>(1));
    check(tree, {{"a", 1}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}});
    SCOPED_TRACE("and the merged node, now to spare, gives the predecessor");
    EXPECT_EQ(remove(tree, "d"), 4u);
    EXPECT_EQ(keys_in<TrieKeys>(9), (std::vector<std::string>{"c"}));
    check(tree, {{"a", 1}, {"c", 3}, {"e", 5}, {"f", 6}});
  }
  {
    SCOPED_TRACE("a minimal left child and a right one to spare: the successor takes the key's place");
    auto tree = plant({{9, TrieNode::internal(trie_of({{"b", 2}}), {0, 1})},
                       {0, TrieNode::leaf(trie_of({{"a", 1}}))},
                       {1, TrieNode::leaf(trie_of({{"c", 3}, {"cc", 4}}))}},
                      9);
    EXPECT_EQ(remove(tree, "b"), 2u);
    EXPECT_EQ(node<TrieKeys>(9).keys().entries(), (std::vector<KeyEntry>{{kb("c"), 3}}));
    EXPECT_EQ(keys_in<TrieKeys>(1), (std::vector<std::string>{"cc"}));
    check(tree, {{"a", 1}, {"c", 3}, {"cc", 4}});
  }
}

// Merges, borrowing from either side and the stand-in payload of a key pushed down by a merge.
TEST_F(BTreeTest, MergeNodesJoinsSiblingsAroundTheirSeparator) {
  auto tree = fresh_tree(2);
  auto store = writer<TrieKeys>();
  using Node = TrieNode;
  TrieKeys parent_keys;
  parent_keys.insert(kb("b"), 2);
  Node::Internal parent{parent_keys, {10, 11}};
  TrieKeys left_keys, right_keys;
  left_keys.insert(kb("a"), 1);
  right_keys.insert(kb("c"), 3);
  auto left = store.new_node(10, Node::leaf(left_keys)).value();
  auto right = store.new_node(11, Node::leaf(right_keys)).value();
  const kvs::Key right_key = right.key;
  ASSERT_TRUE(tx_->set(right_key, kvs::Val{1}).has_value());
  EXPECT_EQ(tree.merge_nodes(store, parent, 0, left, right).value(), 10u);
  EXPECT_TRUE(parent.keys.is_empty());
  EXPECT_EQ(parent.children, (std::vector<NodeId>{10}));
  ASSERT_TRUE(store.finish(*tx_).value());
  EXPECT_EQ(node<TrieKeys>(10).keys().entries(),
            (std::vector<KeyEntry>{{kb("a"), 1}, {kb("b"), 2}, {kb("c"), 3}}));
  EXPECT_FALSE(tx_->get(right_key).value().has_value());

  // Past the last separator: the parent stays as it was.
  Node::Internal lone{parent_keys, {10, 11}};
  auto past = tree.merge_nodes(store, lone, 1, store.new_node(10, Node::leaf({})).value(),
                               store.new_node(11, Node::leaf({})).value());
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().to_string(), "Index is corrupted: BTree::merge_nodes(1)");
  EXPECT_EQ(lone.keys.len(), 1u);
  EXPECT_EQ(lone.children.size(), 2u);
  // A leaf with an internal node: the parent has already given up its separator and right child.
  Node::Internal mixed{parent_keys, {10, 11}};
  auto bad = tree.merge_nodes(store, mixed, 0, store.new_node(10, Node::leaf({})).value(),
                              store.new_node(11, Node::internal({}, {1})).value());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(), "Index is corrupted: BTree::append(2)");
  EXPECT_TRUE(mixed.keys.is_empty());
  EXPECT_EQ(mixed.children, (std::vector<NodeId>{10}));
}

TEST_F(BTreeTest, DamagedNodesEndTheOperation) {
  auto tree = fresh_tree(2);
  for (const char* k : {"a", "b", "c", "d"}) insert(tree, k, 1);
  // Root 1 loses its right child id; every walk that needs it stops.
  auto store = writer<TrieKeys>();
  auto root = store.get_node_mut(*tx_, 1).value();
  root.node.children()->pop_back();
  ASSERT_TRUE(store.set_node(std::move(root), true).has_value());
  ASSERT_TRUE(store.finish(*tx_).value());
  EXPECT_EQ(tree.search(*tx_, reader<TrieKeys>(), kb("c")).error().to_string(), "Index is corrupted: BTree::search");
  auto w = writer<TrieKeys>();
  EXPECT_EQ(tree.insert(*tx_, w, kb("e"), 1).error().to_string(), "Index is corrupted: BTree::insert_non_full");
  auto w2 = writer<TrieKeys>();
  EXPECT_EQ(tree.delete_key(*tx_, w2, kb("b")).error().to_string(), "Index is corrupted: BTree::delete_from_internal");

  // A node that names itself as its child.
  auto cyclic = writer<TrieKeys>();
  auto self = cyclic.new_node(1, TrieNode::internal({}, {1})).value();
  ASSERT_TRUE(cyclic.set_node(std::move(self), true).has_value());
  ASSERT_TRUE(cyclic.finish(*tx_).value());
  EXPECT_EQ(tree.search(*tx_, reader<TrieKeys>(), kb("c")).error().to_string(), "Index is corrupted: BTree::search");
  EXPECT_EQ(tree.gather_statistics(*tx_, reader<TrieKeys>()).error().to_string(),
            "Index is corrupted: BTree::gather_statistics");
  // A missing child record.
  ASSERT_TRUE(tx_->del(key::tree_node_key(tree_keys(key::TreeNodeKind::DocIds), 1).value()).has_value());
  EXPECT_EQ(tree.gather_statistics(*tx_, reader<TrieKeys>()).error().to_string(), "Index is corrupted: TreeStore::load");
}

// Only a damaged tree holds a key's successor in the key's own node.
TEST_F(BTreeTest, SuccessorAlreadyInTheNodeStopsTheDeletion) {
  struct Case {
    std::string successor;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"c", "Index is corrupted: Insert key c c=>3 "},
      {"c\xff", "Utf8 error: invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.successor);
    auto store = writer<TrieKeys>();
    for (auto [id, n] : std::vector<std::pair<NodeId, TrieNode>>{
             {9, TrieNode::internal(trie_of({{"b", 2}, {c.successor, 3}}), {0, 1, 2})},
             {0, TrieNode::leaf(trie_of({{"a", 1}}))},
             {1, TrieNode::leaf(trie_of({{c.successor, 3}, {c.successor + "a", 4}}))},
             {2, TrieNode::leaf(trie_of({{"d", 5}}))}}) {
      ASSERT_TRUE(store.set_node(store.new_node(id, std::move(n)).value(), true).has_value());
    }
    ASSERT_TRUE(store.finish(*tx_).has_value());
    auto tree = BTree<TrieKeys>::from_state(BState{2, 9, 10, 0}).value();
    auto w = writer<TrieKeys>();
    auto got = tree.delete_key(*tx_, w, kb("b"));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), c.text);
  }
}

// Loading a B-tree node: its size is the stored length, and a damaged kind byte is refused.
TEST_F(BTreeTest, LoadedNodesCarryTheirStoredSize) {
  const auto keys = tree_keys(key::TreeNodeKind::DocIds);
  kvs::Val val = TrieNode::leaf(trie_of({{"a", 1}})).try_to_val().value();
  ASSERT_TRUE(tx_->set(key::tree_node_key(keys, 3).value(), val).has_value());
  auto loaded = TreeStore<TrieNode>::load(keys, *tx_, 3).value();
  EXPECT_EQ(loaded.size, val.size());
  EXPECT_EQ(loaded.key, key::tree_node_key(keys, 3).value());
  EXPECT_EQ(loaded.node.keys().get(kb("a")), 1u);
  val[0] = 0;
  ASSERT_TRUE(tx_->set(key::tree_node_key(keys, 4).value(), val).has_value());
  auto bad = TreeStore<TrieNode>::load(keys, *tx_, 4);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(), "Index is corrupted: BTreeNode::try_from_val");
}

TEST_F(BTreeTest, StatisticsCountKeysDepthNodesAndBytes) {
  auto tree = fresh_tree(2);
  insert(tree, "a", 1);
  insert(tree, "b", 2);
  const std::uint64_t leaf_size = tx_->get(key::tree_node_key(tree_keys(key::TreeNodeKind::DocIds), 0).value()).value()->size();
  EXPECT_EQ(tree.gather_statistics(*tx_, reader<TrieKeys>()).value(), (BTreeStatistics{2, 1, 1, leaf_size}));

  for (const char* k : {"c", "d", "e", "f", "g"}) insert(tree, k, 1);
  const NodeId root = *tree.state().root;
  const auto children = *node<TrieKeys>(root).children();
  std::uint64_t total = 0;
  for (NodeId id = 0; id < tree.state().next_node_id; ++id) {
    total += tx_->get(key::tree_node_key(tree_keys(key::TreeNodeKind::DocIds), id).value()).value()->size();
  }
  const BTreeStatistics stats = tree.gather_statistics(*tx_, reader<TrieKeys>()).value();
  EXPECT_EQ(stats, (BTreeStatistics{7, 2, static_cast<std::uint32_t>(children.size() + 1), total}));
  const sql::Value value = stats.to_value();
  const auto* object = std::get_if<sql::Object>(&value);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->entries.size(), 4u);
  EXPECT_EQ(object->entries.at("keys_count"), sql::Value(sql::Number{std::int64_t{7}}));
  EXPECT_EQ(object->entries.at("max_depth"), sql::Value(sql::Number{std::int64_t{2}}));
  EXPECT_EQ(object->entries.at("total_size"), sql::Value(sql::Number{static_cast<std::int64_t>(total)}));
}

// Random inserts and deletes against an ordered map, at degrees 2 to 4, over both key sets.
class BTreeModelTest : public BTreeTest {
 public:
  template <class K>
  void run(std::uint32_t degree, int operations, std::uint32_t seed) {
    SCOPED_TRACE(::testing::Message() << "degree " << degree << " seed " << seed);
    auto tree = fresh_tree<K>(degree);
    std::map<std::string, std::uint64_t> model;
    std::mt19937 rng(seed);
    // Decimal texts without padding, so keys are often prefixes of one another.
    std::uniform_int_distribution<int> key_of(0, 120);
    std::uniform_int_distribution<int> action(0, 99);
    for (int i = 0; i < operations; ++i) {
      const std::string k = std::to_string(key_of(rng));
      const bool grow = i < operations / 2 ? action(rng) < 70 : action(rng) < 35;
      if (grow) {
        const std::uint64_t payload = rng();
        insert(tree, k, payload);
        model[k] = payload;
      } else {
        auto found = model.find(k);
        const std::optional<std::uint64_t> want =
            found == model.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
        ASSERT_EQ(remove(tree, k), want) << "delete " << k;
        model.erase(k);
      }
      check(tree, model);
      if (HasFailure()) return;
      const std::string probe = std::to_string(key_of(rng));
      auto store = writer<K>();
      const auto expected = model.contains(probe) ? std::optional<std::uint64_t>(model[probe]) : std::nullopt;
      ASSERT_EQ(tree.search_mut(*tx_, store, kb(probe)).value(), expected);
      ASSERT_EQ(find(tree, probe), expected);
    }
    // Emptied key by key, the tree ends with no root and no node records.
    for (auto it = model.begin(); it != model.end();) {
      ASSERT_EQ(remove(tree, it->first), it->second);
      it = model.erase(it);
    }
    check(tree, model);
    EXPECT_EQ(tree.state().root, std::nullopt);
  }
};

TEST_F(BTreeModelTest, TrieKeysAgainstAnOrderedMap) {
  for (const std::uint32_t degree : {2u, 3u, 4u, 6u}) run<TrieKeys>(degree, 500, 11 + degree);
}

TEST_F(BTreeModelTest, FstKeysAgainstAnOrderedMap) {
  for (const std::uint32_t degree : {2u, 3u}) run<FSTKeys>(degree, 250, 29 + degree);
}

// Runs of sorted changes (inserts, new payloads, removals of present and absent keys) through
// apply_sorted, each in a store of its own, leave the keys of the model and a sound tree; the last
// runs remove every key.
TEST_F(BTreeModelTest, SortedRunsAgainstAnOrderedMap) {
  for (const std::uint32_t degree : {2u, 3u, 4u, 8u}) {
    SCOPED_TRACE(::testing::Message() << "degree " << degree);
    auto tree = fresh_tree(degree);
    std::map<std::string, std::uint64_t> model;
    std::mt19937 rng(41 + degree);
    std::uniform_int_distribution<int> key_of(0, 400);
    std::uniform_int_distribution<int> action(0, 99);
    for (int round = 0; round < 24; ++round) {
      // The first rounds mostly grow the tree, the later ones mostly shrink it, the last two empty it.
      const int grow_below = round < 10 ? 75 : 30;
      std::map<std::string, std::optional<std::uint64_t>> run;
      const int size = 1 + static_cast<int>(rng() % 120);
      for (int i = 0; i < size; ++i) {
        const bool grow = action(rng) < grow_below;
        run[std::to_string(key_of(rng))] = grow ? std::optional<std::uint64_t>(rng()) : std::nullopt;
      }
      if (round >= 22) {
        for (auto& [k, p] : run) p.reset();
        for (const auto& [k, p] : model) run[k] = std::nullopt;
      }
      const Result<void> done = apply_run(tree, run, model);
      ASSERT_TRUE(done.has_value()) << done.error().to_string();
      check(tree, model);
      if (HasFailure()) return;
    }
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(tree.state().root, std::nullopt);
  }
}

// A run removing a stretch of keys empties whole leaves, and inner keys between them: each leaf
// it leaves short is mended (merged or refilled) when the run leaves it, and the tree stays sound.
// Then the rest goes, and the tree is empty.
TEST_F(BTreeModelTest, SortedRemovalsOfWholeLeaves) {
  for (const std::uint32_t degree : {2u, 3u, 8u}) {
    SCOPED_TRACE(::testing::Message() << "degree " << degree);
    auto tree = fresh_tree(degree);
    std::map<std::string, std::uint64_t> model;
    for (int i = 0; i < 600; ++i) {
      const std::string k = fmt::format("{:03}", i);
      insert(tree, k, static_cast<std::uint64_t>(i));
      model[k] = static_cast<std::uint64_t>(i);
    }
    for (const auto& [from, to] : {std::pair{100, 450}, std::pair{0, 600}}) {
      int at = from;
      const NextKeyChange next = [&](KeyChange& change) -> Result<bool> {
        if (at == to) return false;
        change.key = kb(fmt::format("{:03}", at++));
        change.payload = std::nullopt;
        return true;
      };
      auto done = in_store<TrieKeys>([&](auto& store) { return tree.apply_sorted(*tx_, store, next); });
      ASSERT_TRUE(done.has_value()) << done.error().to_string();
      for (int i = from; i < to; ++i) model.erase(fmt::format("{:03}", i));
      check(tree, model);
      if (HasFailure()) return;
    }
    EXPECT_EQ(tree.state().root, std::nullopt);
  }
}

// A sorted run into one leaf with room changes that leaf alone.
TEST_F(BTreeTest, ASortedRunIntoOneLeafChangesThatLeafAlone) {
  auto tree = fresh_tree(8);
  for (const char* k : {"a", "c", "e", "g", "i", "k", "m", "o", "q", "s", "u", "w", "y", "z", "zz", "zzz"}) {
    insert(tree, k, 1);
  }
  ASSERT_TRUE(tree.state().root.has_value());
  ASSERT_NE(node<TrieKeys>(*tree.state().root).children(), nullptr);
  const std::vector<std::string> keys = {"b", "d", "f"};
  std::size_t at = 0;
  const NextKeyChange next = [&](KeyChange& change) -> Result<bool> {
    if (at == keys.size()) return false;
    change.key = kb(keys[at++]);
    change.payload = 7;
    return true;
  };
  auto store = writer<TrieKeys>();
  ASSERT_TRUE(tree.apply_sorted(*tx_, store, next).has_value());
  // The root and one leaf were taken, and only the leaf changed.
  EXPECT_EQ(store.held_nodes(), 2u);
  EXPECT_EQ(store.updated_count(), 1u);
  ASSERT_TRUE(store.finish(*tx_).value());
  for (const std::string& k : keys) EXPECT_EQ(find(tree, k), 7u) << k;
}

// An insert past the last key of a full leaf first hands keys off the leaf's front to its left
// sibling, up to three quarters of a full node; a sibling that full, a first child, or an insert
// anywhere else in the leaf takes the ordinary road: a split at the median.
TEST_F(BTreeTest, AnAppendPastAFullLeafFillsItsLeftSiblingFirst) {
  auto tree = fresh_tree(3);  // full at 5 keys, three quarters 3
  std::map<std::string, std::uint64_t> model;
  for (const char* k : {"b", "d", "f", "h", "j", "l"}) {
    insert(tree, k, 1);
    model[k] = 1;
  }
  const NodeId root = *tree.state().root;
  const std::vector<NodeId> leaves = *node<TrieKeys>(root).children();
  ASSERT_EQ(leaves.size(), 2u);
  const auto run = [&](SortedChanges changes) {
    auto done = apply_run(tree, changes, model);
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    check(tree, model);
  };
  const auto keys = [&](NodeId id) { return keys_in<TrieKeys>(id); };
  using Keys = std::vector<std::string>;
  run({{"n", 1}, {"p", 1}});
  EXPECT_EQ(keys(leaves[1]), (Keys{"h", "j", "l", "n", "p"}));
  run({{"r", 1}});  // the left sibling holds 2: it takes one key through the separator
  EXPECT_EQ(keys(root), (Keys{"h"}));
  EXPECT_EQ(keys(leaves[0]), (Keys{"b", "d", "f"}));
  EXPECT_EQ(keys(leaves[1]), (Keys{"j", "l", "n", "p", "r"}));
  run({{"t", 1}});  // the sibling holds 3 now: the full leaf splits
  EXPECT_EQ(keys(root), (Keys{"h", "n"}));
  EXPECT_EQ(keys(leaves[0]), (Keys{"b", "d", "f"}));
  EXPECT_EQ(keys(leaves[1]), (Keys{"j", "l"}));
  run({{"q", 1}, {"s", 1}});
  run({{"o", 1}});  // into the front of a full leaf: a split, its left sibling left alone
  EXPECT_EQ(keys(root), (Keys{"h", "n", "r"}));
  EXPECT_EQ(keys(leaves[1]), (Keys{"j", "l"}));
  run({{"c", 1}, {"e", 1}});
  run({{"g", 1}});  // past the end of a full first child, its right sibling taking none above it: a split
  EXPECT_EQ(keys(root), (Keys{"d", "h", "n", "r"}));
  EXPECT_EQ(keys(leaves[0]), (Keys{"b", "c"}));
  const NodeId middle = node<TrieKeys>(root).children()->at(1);
  run({{"ea", 1}, {"eb", 1}});
  run({{"fa", 1}});  // inside a full leaf: the left sibling takes what lies below it
  EXPECT_EQ(keys(root), (Keys{"e", "h", "n", "r"}));
  EXPECT_EQ(keys(leaves[0]), (Keys{"b", "c", "d"}));
  EXPECT_EQ(keys(middle), (Keys{"ea", "eb", "f", "fa", "g"}));
  run({{"eaa", 1}});  // the left one holding 3, the right one takes what lies above
  EXPECT_EQ(keys(root), (Keys{"e", "g", "n", "r"}));
  EXPECT_EQ(keys(middle), (Keys{"ea", "eaa", "eb", "f", "fa"}));
  EXPECT_EQ(keys(leaves[1]), (Keys{"h", "j", "l"}));
  run({{"ec", 1}});  // neither sibling has room: a split
  EXPECT_EQ(keys(root), (Keys{"e", "eb", "g", "n", "r"}));
  EXPECT_EQ(keys(middle), (Keys{"ea", "eaa"}));
}

// Runs appending at the end of the keys, as new documents come to a term, leave their leaves three
// quarters full, not the trail at t - 1 keys that median splits alone leave: only the last two may
// hold fewer. One long run and runs of ten alike.
TEST_F(BTreeTest, AppendingRunsLeaveLeavesThreeQuartersFull) {
  for (const std::size_t per_run : {200u, 10u}) {
    SCOPED_TRACE(per_run);
    auto tree = fresh_tree(4);  // full at 7 keys, three quarters 5
    std::map<std::string, std::uint64_t> model;
    for (std::size_t from = 0; from < 200; from += per_run) {
      SortedChanges changes;
      for (std::size_t i = from; i < from + per_run; ++i) changes[fmt::format("k{:03}", i)] = i;
      auto done = apply_run(tree, changes, model);
      ASSERT_TRUE(done.has_value()) << done.error().to_string();
    }
    check(tree, model);
    std::vector<std::size_t> sizes;
    std::function<void(NodeId)> leaves = [&](NodeId id) {
      const auto n = node<TrieKeys>(id);
      if (const auto* children = n.children()) {
        for (const NodeId child : *children) leaves(child);
      } else {
        sizes.push_back(n.keys().len());
      }
    };
    leaves(*tree.state().root);
    ASSERT_GT(sizes.size(), 10u);
    for (std::size_t i = 0; i + 2 < sizes.size(); ++i) EXPECT_GE(sizes[i], 5u) << "leaf " << i;
  }
}

// A key set again to the payload it carries changes no node, whichever road sets it: one insert
// (of a leaf's key or an inner node's) or a sorted run; a run with one new payload among them
// changes that key's leaf alone.
TEST_F(BTreeTest, AKeyKeepingItsPayloadChangesNoNode) {
  auto tree = fresh_tree(8);
  const std::vector<std::string> stored = {"a", "c", "e", "g", "i", "k", "m", "o",
                                           "q", "s", "u", "w", "y", "z", "zz", "zzz"};
  for (const std::string& k : stored) insert(tree, k, 1);
  ASSERT_TRUE(tx_->commit().has_value());
  tx_.emplace(kvs::Transaction::begin(db_, true).value());
  const auto root = node<TrieKeys>(*tree.state().root);
  ASSERT_NE(root.children(), nullptr);
  const std::string inner = text_of(root.keys().key_at(0).value());
  for (const std::string& k : {std::string("a"), inner, std::string("zzz")}) {
    SCOPED_TRACE(k);
    auto store = writer<TrieKeys>();
    ASSERT_TRUE(tree.insert(*tx_, store, kb(k), 1).has_value());
    EXPECT_EQ(store.updated_count(), 0u);
    EXPECT_FALSE(store.finish(*tx_).value());
  }
  struct Run {
    std::optional<std::string> changed;  // the one key given a new payload
    std::size_t updated;
  };
  for (const Run& run : {Run{std::nullopt, 0}, Run{"e", 1}}) {
    SCOPED_TRACE(run.changed.value_or("none"));
    std::size_t at = 0;
    const NextKeyChange next = [&](KeyChange& change) -> Result<bool> {
      if (at == stored.size()) return false;
      const std::string& k = stored[at++];
      change.key = kb(k);
      change.payload = run.changed == k ? 5 : 1;
      return true;
    };
    auto store = writer<TrieKeys>();
    ASSERT_TRUE(tree.apply_sorted(*tx_, store, next).has_value());
    EXPECT_EQ(store.updated_count(), run.updated);
    EXPECT_EQ(store.finish(*tx_).value(), run.updated > 0);
  }
  EXPECT_EQ(find(tree, "e"), 5u);
  EXPECT_EQ(find(tree, "a"), 1u);
}

// The keyless root one-by-one deletion leaves (its only key went into a merge of its two
// children) is passed through by a sorted run whose leaf it leaves short: the run removes the
// root and the tree is one level lower, or empty. Before, the run refused the tree as corrupted.
TEST_F(BTreeTest, ASortedRunMendsTheKeylessRootOfOneByOneDeletion) {
  struct Case {
    const char* name;
    std::vector<std::string> removed;  // by one sorted run, after the root lost its key
    std::map<std::string, std::uint64_t> left;
  };
  const std::vector<Case> cases = {
      {"the leaf keeps a key", {"a"}, {{"c", 1}}},
      {"the leaf goes whole", {"a", "c"}, {}},
      {"a removal of an absent key beside", {"a", "b"}, {{"c", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = fresh_tree(2);
    for (const char* k : {"a", "b", "c", "d"}) insert(tree, k, 1);
    EXPECT_EQ(remove(tree, "d"), 1u);
    EXPECT_EQ(remove(tree, "b"), 1u);
    ASSERT_TRUE(keys_in<TrieKeys>(*tree.state().root).empty());
    std::size_t at = 0;
    const NextKeyChange next = [&](KeyChange& change) -> Result<bool> {
      if (at == c.removed.size()) return false;
      change.key = kb(c.removed[at++]);
      change.payload = std::nullopt;
      return true;
    };
    auto done = in_store<TrieKeys>([&](auto& store) { return tree.apply_sorted(*tx_, store, next); });
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    check(tree, c.left);
    EXPECT_EQ(tree.gather_statistics(*tx_, reader<TrieKeys>()).value().keys_count, c.left.size());
  }
}

// The statistics walk proves the tree sound: a tree the one-by-one roads leave (a keyless root
// included) is counted, and each kind of damage is refused with the node and what is wrong.
TEST_F(BTreeTest, StatisticsRefuseATreeOutOfItsBounds) {
  using Node = BTreeNode<TrieKeys>;
  const auto keys = [](std::initializer_list<const char*> ks) {
    TrieKeys out;
    for (const char* k : ks) out.insert(kb(k), 1);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<NodeId, Node>> nodes;  // node 0 is the root
    std::string error;                          // empty: sound
  };
  const std::vector<Case> cases = {
      {"a sound two-level tree", {{0, Node::internal(keys({"c"}), {1, 2})}, {1, Node::leaf(keys({"a"}))},
                                  {2, Node::leaf(keys({"d"}))}}, ""},
      {"a keyless root over one child", {{0, Node::internal(keys({}), {1})}, {1, Node::leaf(keys({"a", "b"}))}}, ""},
      {"a leaf below t - 1 keys", {{0, Node::internal(keys({"c"}), {1, 2})}, {1, Node::leaf(keys({}))},
                                   {2, Node::leaf(keys({"d"}))}}, "node 1 holds fewer keys than t - 1"},
      {"a full node and more", {{0, Node::leaf(keys({"a", "b", "c", "d"}))}}, "node 0 holds more keys than a full node"},
      {"a key left of its separator on the right",
       {{0, Node::internal(keys({"c"}), {1, 2})}, {1, Node::leaf(keys({"a"}))}, {2, Node::leaf(keys({"b"}))}},
       "node 2 holds a key below its range"},
      {"a key right of its separator on the left",
       {{0, Node::internal(keys({"c"}), {1, 2})}, {1, Node::leaf(keys({"d"}))}, {2, Node::leaf(keys({"e"}))}},
       "node 1 holds a key above its range"},
      {"a child too few", {{0, Node::internal(keys({"c", "e"}), {1, 2})}, {1, Node::leaf(keys({"a"}))},
                          {2, Node::leaf(keys({"d"}))}}, "node 0 has not one child more than keys"},
      {"leaves at two depths",
       {{0, Node::internal(keys({"c"}), {1, 2})}, {1, Node::leaf(keys({"a"}))},
        {2, Node::internal(keys({"e"}), {3, 4})}, {3, Node::leaf(keys({"d"}))}, {4, Node::leaf(keys({"f"}))}},
       "node 3 is a leaf at another depth than the first"},
      {"an empty root leaf", {{0, Node::leaf(keys({}))}}, "node 0 is a root leaf without keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BState state = BState::fresh(2).value();
    state.root = 0;
    state.next_node_id = 16;
    auto tree = BTree<TrieKeys>::from_state(state).value();
    auto store = writer<TrieKeys>();
    for (const auto& [id, n] : c.nodes) {
      auto made = store.new_node(id, n);
      ASSERT_TRUE(made.has_value());
      ASSERT_TRUE(store.set_node(std::move(*made), true).has_value());
    }
    ASSERT_TRUE(store.finish(*tx_).has_value());
    const auto got = tree.gather_statistics(*tx_, reader<TrieKeys>());
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << got.error().to_string();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().to_string(), "Index is corrupted: BTree::gather_statistics: " + c.error);
    }
  }
}

// The postings' shape: keys of one long shared prefix, then a term and a document id. Records of
// two to eight terms are written one statement each, and then most of them, or all, leave in one
// run; or records leave and come one at a time beside such runs. After every step the tree holds
// the model's keys and passes the statistics walk's proof, at every small order and at a wide one.
class SortedPostingsTest : public BTreeTest {
 public:
  static std::string posting(std::uint64_t term, std::uint64_t doc) {
    std::string out = "posting-key-prefix/";
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(term >> (8 * i)));
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(doc >> (8 * i)));
    return out;
  }

  using Run = SortedChanges;

  void apply(BTree<TrieKeys>& tree, const Run& run) {
    const Result<void> done = apply_run(tree, run, model_);
    ASSERT_TRUE(done.has_value()) << done.error().to_string();
    check_now(tree);
  }

  void check_now(const BTree<TrieKeys>& tree) {
    check(tree, model_);
    const auto stats = tree.gather_statistics(*tx_, reader<TrieKeys>());
    ASSERT_TRUE(stats.has_value()) << stats.error().to_string();
    EXPECT_EQ(stats->keys_count, model_.size());
  }

  void scenario(std::uint32_t degree, std::uint64_t seed) {
    SCOPED_TRACE(::testing::Message() << "degree " << degree << " seed " << seed);
    model_.clear();
    auto tree = fresh_tree(degree);
    std::mt19937_64 rng(seed);
    const std::uint64_t docs = 40 + rng() % 120;
    std::map<std::uint64_t, std::set<std::uint64_t>> terms_of;
    const auto write = [&](std::uint64_t doc) {
      Run run;
      for (std::uint64_t n = 2 + rng() % 7; n > 0; --n) {
        const std::uint64_t term = rng() % 14;
        terms_of[doc].insert(term);
        run[posting(term, doc)] = 1 + rng() % 3;
      }
      apply(tree, run);
    };
    const auto erase = [&](const std::vector<std::uint64_t>& leaving) {
      Run run;
      for (const std::uint64_t doc : leaving) {
        for (const std::uint64_t term : terms_of[doc]) run[posting(term, doc)] = std::nullopt;
        terms_of.erase(doc);
      }
      apply(tree, run);
    };
    for (std::uint64_t doc = 1; doc <= docs && !HasFailure(); ++doc) write(doc);
    while (!terms_of.empty() && !HasFailure()) {
      std::vector<std::uint64_t> present;
      for (const auto& [doc, terms] : terms_of) present.push_back(doc);
      switch (rng() % 4) {
        case 0: {  // most of the table in one run
          const std::size_t keep = rng() % (present.size() / 8 + 1);
          erase(std::vector<std::uint64_t>(present.begin() + static_cast<std::ptrdiff_t>(keep), present.end()));
          break;
        }
        case 1: {  // one record, and sometimes a new one
          erase({present[rng() % present.size()]});
          if (rng() % 2 == 0) write(docs + 1 + rng() % 1000);
          break;
        }
        case 2: {  // one record, one key at a time: the road of single deletions
          const std::uint64_t doc = present[rng() % present.size()];
          for (const std::uint64_t term : terms_of[doc]) {
            const std::string k = posting(term, doc);
            auto done = in_store<TrieKeys>([&](auto& store) { return tree.delete_key(*tx_, store, kb(k)); });
            ASSERT_TRUE(done.has_value()) << done.error().to_string();
            model_.erase(k);
          }
          terms_of.erase(doc);
          check_now(tree);
          break;
        }
        default: {  // a stretch of any size
          const std::size_t from = rng() % present.size();
          const std::size_t count = 1 + rng() % (present.size() - from);
          erase(std::vector<std::uint64_t>(present.begin() + static_cast<std::ptrdiff_t>(from),
                                           present.begin() + static_cast<std::ptrdiff_t>(from + count)));
          break;
        }
      }
    }
    if (HasFailure()) return;
    EXPECT_TRUE(model_.empty());
    EXPECT_EQ(tree.state().root, std::nullopt);
  }

 private:
  std::map<std::string, std::uint64_t> model_;
};

TEST_F(SortedPostingsTest, RunsOfAnySizeLeaveASoundTreeAtEveryOrder) {
  for (const std::uint32_t degree : {2u, 3u, 4u, 5u, 100u}) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      scenario(degree, 977 * seed + degree);
      if (HasFailure()) return;
    }
  }
}

}  // namespace engine_idx_trees_btree_test
}  // namespace tolvane::idx
