// Node caches and tree stores over a real store: loading, bounded and unbounded caches, one load
// for concurrent misses, failed loads withdrawing their placeholder, hand-back and removal, and the
// decoded nodes the caches of a tree share across transactions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/decoded_nodes.h"
#include "engine/idx/trees/tree_cache.h"
#include "engine/idx/trees/tree_store.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "testing/temp_dir.h"

namespace tolvane::idx {
namespace engine_idx_trees_tree_cache_test {

using Kind = EngineErrorKind;

// Loads counted and optionally slowed, so that tests see how often a node was read.
std::atomic<int> cache_test_loads{0};
std::atomic<int> cache_test_load_delay_ms{0};

// A node stored as its bytes; a value starting with 0xff does not decode.
struct ByteNode {
  std::vector<std::uint8_t> bytes;
  bool operator==(const ByteNode&) const = default;

  static Result<ByteNode> try_from_val(kvs::Val val) {
    cache_test_loads.fetch_add(1);
    if (const int ms = cache_test_load_delay_ms.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (!val.empty() && val[0] == 0xff) return fail(err::CorruptedIndex{"ByteNode::try_from_val"});
    return ByteNode{std::move(val)};
  }
  Result<kvs::Val> try_to_val() const { return bytes; }
};

key::TreeNodeProvider doc_ids_of(std::string ix) {
  return {key::TreeNodeKind::DocIds,
          std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{"room_north", "cams", "cam_a", std::move(ix)})};
}

class TreeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = kvs::rocksdb::Db::open(dir_.sub("db"));
    ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
    db_ = *opened;
    cache_test_loads = 0;
    cache_test_load_delay_ms = 0;
  }
  void TearDown() override { cache_test_load_delay_ms = 0; }

  kvs::Transaction begin(bool write) { return kvs::Transaction::begin(db_, write).value(); }

  void put(NodeId id, std::vector<std::uint8_t> bytes) {
    auto tx = begin(true);
    ASSERT_TRUE(tx.set(key::tree_node_key(keys_, id).value(), bytes).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  std::optional<kvs::Val> stored(kvs::Transaction& tx, NodeId id) {
    return tx.get(key::tree_node_key(keys_, id).value()).value();
  }

  test::TempDir dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
  key::TreeNodeProvider keys_ = doc_ids_of("ix_smoke");
};

TEST_F(TreeCacheTest, LoadReadsOneRecordUnderTheNodeKey) {
  put(3, {1, 2, 3, 4, 5});
  auto tx = begin(false);
  auto node = TreeStore<ByteNode>::load(keys_, tx, 3);
  ASSERT_TRUE(node.has_value()) << node.error().to_string();
  EXPECT_EQ(node->id, 3u);
  EXPECT_EQ(node->size, 5u);
  EXPECT_EQ(node->key, key::tree_node_key(keys_, 3).value());
  EXPECT_EQ(node->node.bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(TreeCacheTest, LoadFailures) {
  put(4, {0xff, 1});
  auto tx = begin(false);
  for (int round = 0; round < 2; ++round) {
    auto missing = TreeStore<ByteNode>::load(keys_, tx, 9);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(), "Index is corrupted: TreeStore::load");
  }
  auto bad = TreeStore<ByteNode>::load(keys_, tx, 4);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(), "Index is corrupted: ByteNode::try_from_val");
  ASSERT_TRUE(tx.cancel().has_value());
  auto ended = TreeStore<ByteNode>::load(keys_, tx, 9);
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().kind(), Kind::TxFinished);
}

// Both kinds: a hit loads nothing and hands out the same node; a failed load caches nothing.
TEST_F(TreeCacheTest, HitsShareOneNodeAndFailuresAreRetried) {
  put(1, {7});
  for (const std::uint32_t size : {0u, 1u, 8u}) {
    SCOPED_TRACE(size);
    cache_test_loads = 0;
    const TreeCache<ByteNode> cache(5, keys_, size);
    EXPECT_EQ(cache.kind(), size == 0 ? TreeCacheKind::Unbounded : TreeCacheKind::Bounded);
    auto tx = begin(false);
    auto first = cache.get_node(tx, 1).value();
    auto second = cache.get_node(tx, 1).value();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(cache_test_loads.load(), 1);
    for (int round = 0; round < 2; ++round) {
      auto missing = cache.get_node(tx, 2);
      ASSERT_FALSE(missing.has_value());
      EXPECT_EQ(missing.error().to_string(), "Index is corrupted: TreeStore::load");
    }
    EXPECT_EQ(cache.len(), 1u);
  }
}

TEST_F(TreeCacheTest, BoundedCacheEvictsAndReloads) {
  put(1, {1});
  put(2, {2});
  const TreeCache<ByteNode> cache(0, keys_, 1);
  auto tx = begin(false);
  auto one = cache.get_node(tx, 1).value();
  ASSERT_TRUE(cache.get_node(tx, 2).has_value());
  EXPECT_EQ(cache.len(), 1u);
  // The evicted node stays valid for its holder and is loaded again when asked for.
  EXPECT_EQ(one->node.bytes, (std::vector<std::uint8_t>{1}));
  auto again = cache.get_node(tx, 1).value();
  EXPECT_NE(again.get(), one.get());
  EXPECT_EQ(*again, *one);
  EXPECT_EQ(cache_test_loads.load(), 3);
}

TEST_F(TreeCacheTest, ConcurrentMissesLoadOnce) {
  put(1, {1});
  for (const std::uint32_t size : {0u, 4u}) {
    SCOPED_TRACE(size);
    cache_test_loads = 0;
    cache_test_load_delay_ms = 50;
    const TreeCache<ByteNode> cache(0, keys_, size);
    std::vector<SharedNode<ByteNode>> got(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) {
      threads.emplace_back([&, i] {
        auto tx = begin(false);
        got[i] = cache.get_node(tx, 1).value();
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(cache_test_loads.load(), 1);
    for (const auto& node : got) EXPECT_EQ(node.get(), got[0].get());
  }
}

// A loader that fails wakes the callers waiting on its placeholder; one of them loads in turn.
TEST_F(TreeCacheTest, FailedLoadWakesWaiters) {
  put(1, {0xff});
  const TreeCache<ByteNode> cache(0, keys_, 4);
  cache_test_load_delay_ms = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      auto tx = begin(false);
      if (!cache.get_node(tx, 1).has_value()) failures.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 3);
  EXPECT_EQ(cache_test_loads.load(), 3);
  EXPECT_EQ(cache.len(), 0u);
  // The record mended, the next request loads it.
  cache_test_load_delay_ms = 0;
  put(1, {1});
  auto tx = begin(false);
  EXPECT_TRUE(cache.get_node(tx, 1).has_value());
}

TEST_F(TreeCacheTest, EachStoreKindRefusesTheOther) {
  put(1, {1});
  const TreeCache<ByteNode> cache(0, keys_, 0);
  TreeStore<ByteNode> reader(keys_, cache, TreeStoreMode::Read);
  TreeStore<ByteNode> writer(keys_, cache, TreeStoreMode::Write);
  auto tx = begin(true);
  ASSERT_TRUE(reader.get_node(tx, 1).has_value());
  struct Case {
    Result<void> got;
    std::string text;
  };
  auto as_void = [](auto r) -> Result<void> {
    if (!r) return fail(r.error());
    return {};
  };
  const std::vector<Case> cases = {
      {as_void(writer.get_node(tx, 1)), "TreeStore::get_node"},
      {as_void(reader.get_node_mut(tx, 1)), "TreeStore::get_node_mut"},
      {reader.set_node(StoredNode<ByteNode>{{}, 1, {}, 0}, true), "TreeStore::set_node"},
      {reader.remove_node(1, {}), "TreeStore::remove_node"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.text;
    EXPECT_EQ(c.got.error().to_string(), "The database encountered unreachable logic: " + c.text);
  }
  EXPECT_EQ(reader.finish(tx).value(), false);
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(TreeCacheTest, WriterWorksOnPrivateCopies) {
  put(1, {1});
  const TreeCache<ByteNode> cache(0, keys_, 0);
  TreeStore<ByteNode> writer(keys_, cache, TreeStoreMode::Write);
  auto tx = begin(true);
  auto node = writer.get_node_mut(tx, 1).value();
  node.node.bytes = {9};
  auto other = writer.get_node_mut(tx, 1).value();  // not handed back: a fresh copy
  EXPECT_EQ(other.node.bytes, (std::vector<std::uint8_t>{1}));
  ASSERT_TRUE(writer.set_node(std::move(node), true).has_value());
  auto back = writer.get_node_mut(tx, 1).value();  // comes back as handed back, and leaves the store
  EXPECT_EQ(back.node.bytes, (std::vector<std::uint8_t>{9}));
  EXPECT_EQ(writer.held_nodes(), 0u);
  // Another transaction sharing the cache still sees the stored node.
  const TreeStore<ByteNode> reader(keys_, cache, TreeStoreMode::Read);
  auto rtx = begin(false);
  EXPECT_EQ(reader.get_node(rtx, 1).value()->node.bytes, (std::vector<std::uint8_t>{1}));
  ASSERT_TRUE(writer.set_node(std::move(back), true).has_value());
  EXPECT_TRUE(writer.finish(tx).value());
  EXPECT_EQ(stored(tx, 1), (kvs::Val{9}));
  EXPECT_EQ(reader.get_node(rtx, 1).value()->node.bytes, (std::vector<std::uint8_t>{1}));
  ASSERT_TRUE(tx.cancel().has_value());
}

// Hand-backs and removals, then the write-back: what is written and deleted, and the result.
TEST_F(TreeCacheTest, HandBackAndRemovalTable) {
  struct Step {
    enum What { Set, Remove } what;
    NodeId id;
    std::uint8_t byte;  // Set: the node's content; Remove: the key's node id
    bool updated;
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
    bool changed;
    std::vector<std::pair<NodeId, std::optional<std::uint8_t>>> after;  // node id → stored first byte
  };
  const std::vector<Case> cases = {
      {"unchanged hand-back writes nothing", {{Step::Set, 1, 5, false}}, false, {{1, 1}}},
      {"written once in its last version", {{Step::Set, 1, 5, true}, {Step::Set, 1, 6, false}}, true, {{1, 6}}},
      {"changed then removed is deleted", {{Step::Set, 1, 5, true}, {Step::Remove, 1, 1, false}}, true, {{1, std::nullopt}}},
      {"second removal key wins", {{Step::Remove, 1, 2, false}, {Step::Remove, 1, 3, false}}, true,
       {{1, 1}, {2, 2}, {3, std::nullopt}}},
      {"new node written", {{Step::Set, 4, 8, true}}, true, {{4, 8}}},
      {"writes before deletes", {{Step::Set, 2, 9, true}, {Step::Remove, 3, 2, false}}, true, {{2, std::nullopt}, {3, 3}}},
      {"empty store", {}, false, {{1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(1, {1});
    put(2, {2});
    put(3, {3});
    TreeStore<ByteNode> writer(keys_, TreeCache<ByteNode>(0, keys_, 0), TreeStoreMode::Write);
    auto tx = begin(true);
    for (const auto& s : c.steps) {
      if (s.what == Step::Set) {
        auto node = writer.new_node(s.id, ByteNode{{s.byte}}).value();
        ASSERT_TRUE(writer.set_node(std::move(node), s.updated).has_value());
      } else {
        ASSERT_TRUE(writer.remove_node(s.id, key::tree_node_key(keys_, s.byte).value()).has_value());
      }
    }
    EXPECT_EQ(writer.finish(tx).value(), c.changed);
    EXPECT_EQ(writer.finish(tx).value(), false);  // a second write-back does nothing
    for (const auto& [id, byte] : c.after) {
      auto val = stored(tx, id);
      if (!byte) {
        EXPECT_FALSE(val.has_value()) << id;
      } else {
        ASSERT_TRUE(val.has_value()) << id;
        EXPECT_EQ((*val)[0], *byte) << id;
      }
    }
    ASSERT_TRUE(tx.commit().has_value());
  }
}

TEST_F(TreeCacheTest, RemovedNodeCannotComeBack) {
  put(1, {1});
  TreeStore<ByteNode> writer(keys_, TreeCache<ByteNode>(0, keys_, 0), TreeStoreMode::Write);
  auto tx = begin(true);
  auto node = writer.get_node_mut(tx, 1).value();  // still handed out after removal
  ASSERT_TRUE(writer.remove_node(1, node.key).has_value());
  auto refused = writer.set_node(std::move(node), true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "The database encountered unreachable logic: TreeTransactionWrite::set_node(2)");
  // The id stays recorded as changed without a node, so the write-back refuses too.
  auto finished = writer.finish(tx);
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().to_string(), "The database encountered unreachable logic: TreeTransactionWrite::finish(2)");
  ASSERT_TRUE(tx.cancel().has_value());
}

TEST_F(TreeCacheTest, DroppedWriterWritesNothing) {
  {
    TreeStore<ByteNode> writer(keys_, TreeCache<ByteNode>(0, keys_, 0), TreeStoreMode::Write);
    auto node = writer.new_node(1, ByteNode{{1}}).value();
    ASSERT_TRUE(writer.set_node(std::move(node), true).has_value());
  }
  auto tx = begin(false);
  EXPECT_FALSE(stored(tx, 1).has_value());
}

TEST_F(TreeCacheTest, WriteBackFailureIsReturned) {
  TreeStore<ByteNode> writer(keys_, TreeCache<ByteNode>(0, keys_, 0), TreeStoreMode::Write);
  ASSERT_TRUE(writer.set_node(writer.new_node(1, ByteNode{{1}}).value(), true).has_value());
  auto tx = begin(false);
  auto finished = writer.finish(tx);
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().kind(), Kind::TxReadonly);
}

// The decoded nodes a tree's caches share: a node is taken only for the very bytes stored, so a
// node a write made is taken by the next transaction once that write committed, and never when it
// was cancelled, failed to commit, or another transaction wrote the node since. Decodes counted.
TEST_F(TreeCacheTest, DecodedNodesAreTakenOnlyForTheBytesStored) {
  put(1, {7});
  const auto decoded = std::make_shared<DecodedNodes<ByteNode>>(8);
  const auto read = [&](std::vector<std::uint8_t> want, int decodes) {
    cache_test_loads = 0;
    auto tx = begin(false);
    const TreeCache<ByteNode> cache(0, keys_, 8, decoded);
    auto node = cache.get_node(tx, 1);
    ASSERT_TRUE(node.has_value()) << node.error().to_string();
    EXPECT_EQ((*node)->node.bytes, want);
    EXPECT_EQ((*node)->size, want.size());
    EXPECT_EQ(cache_test_loads.load(), decodes);
  };
  // A write of node 1 through a store over the shared decoded nodes, ended by `end`.
  const auto write = [&](std::vector<std::uint8_t> bytes, const std::function<void(kvs::Transaction&)>& end) {
    auto tx = begin(true);
    TreeStore<ByteNode> writer(keys_, TreeCache<ByteNode>(1, keys_, 8, decoded), TreeStoreMode::Write);
    auto node = writer.get_node_mut(tx, 1).value();
    node.node.bytes = std::move(bytes);
    ASSERT_TRUE(writer.set_node(std::move(node), true).has_value());
    ASSERT_TRUE(writer.finish(tx).has_value());
    end(tx);
  };
  read({7}, 1);
  read({7}, 0);  // a fresh cache, the same bytes: nothing decoded
  write({8}, [](kvs::Transaction& tx) { ASSERT_TRUE(tx.commit().has_value()); });
  read({8}, 0);  // the committed write's node handed on
  write({9}, [](kvs::Transaction& tx) { ASSERT_TRUE(tx.cancel().has_value()); });
  read({8}, 1);
  // A commit that fails: another transaction wrote the node after this one began.
  write({10}, [&](kvs::Transaction& tx) {
    put(1, {11});
    EXPECT_FALSE(tx.commit().has_value());
  });
  read({11}, 1);
  put(1, {12});  // written around the decoded nodes altogether
  read({12}, 1);
  EXPECT_EQ(decoded->len(), 1u);
}

// A node a writer loads goes to the decoded nodes too, changed or not: the next writer meeting the
// same bytes (an inner node on every path, a sibling left as it was) decodes nothing, and never
// meets it for other bytes. What each writer gets is its own to change.
TEST_F(TreeCacheTest, AWritersLoadedNodesReachTheNextWriterDecoded) {
  put(1, {7});
  const auto decoded = std::make_shared<DecodedNodes<ByteNode>>(8);
  const auto take = [&](std::vector<std::uint8_t> want, int decodes) {
    cache_test_loads = 0;
    auto tx = begin(true);
    TreeStore<ByteNode> writer(keys_, TreeCache<ByteNode>(1, keys_, 8, decoded), TreeStoreMode::Write);
    auto node = writer.get_node_mut(tx, 1);
    ASSERT_TRUE(node.has_value()) << node.error().to_string();
    EXPECT_EQ(node->node.bytes, want);
    EXPECT_EQ(node->size, want.size());
    EXPECT_EQ(cache_test_loads.load(), decodes);
    node->node.bytes = {0};  // the writer's own copy: changed, never handed back
    ASSERT_TRUE(writer.set_node(std::move(*node), false).has_value());
    EXPECT_FALSE(writer.finish(tx).value());
    ASSERT_TRUE(tx.cancel().has_value());
  };
  take({7}, 1);
  take({7}, 0);
  put(1, {8});
  take({8}, 1);
  take({8}, 0);
  EXPECT_EQ(decoded->len(), 1u);
}

// Inner nodes have a room of their own beside the leaves': leaves passing through never push out
// the nodes every path shares, and each room drops its least recently used past the capacity.
TEST(DecodedNodes, InnerNodesKeepTheirOwnRoom) {
  struct TierNode {
    bool inner = false;
    int v = 0;
    bool is_internal() const { return inner; }
  };
  DecodedNodes<TierNode> decoded(2);
  const auto node = [](bool inner, int v) { return StoredNode<TierNode>{TierNode{inner, v}, 0, {}, 0}; };
  const kvs::Val bytes = {1};
  decoded.remember(kvs::Key{100}, bytes, node(true, 100));
  for (std::uint8_t i = 0; i < 6; ++i) decoded.remember(kvs::Key{i}, bytes, node(false, i));
  EXPECT_EQ(decoded.len(), 3u);
  ASSERT_NE(decoded.find(kvs::Key{100}, bytes), nullptr);
  EXPECT_EQ(decoded.find(kvs::Key{3}, bytes), nullptr);
  EXPECT_EQ(decoded.find(kvs::Key{5}, bytes)->node.v, 5);
  decoded.remember(kvs::Key{101}, bytes, node(true, 101));
  ASSERT_NE(decoded.find(kvs::Key{100}, bytes), nullptr);  // 100 used last: 101 goes next
  decoded.remember(kvs::Key{102}, bytes, node(true, 102));
  EXPECT_EQ(decoded.find(kvs::Key{101}, bytes), nullptr);
  EXPECT_EQ(decoded.len(), 4u);
  // A key whose node turns into a leaf moves to the leaves' room, and out of the inner one.
  decoded.remember(kvs::Key{100}, bytes, node(false, 7));
  EXPECT_EQ(decoded.len(), 3u);
  EXPECT_EQ(decoded.find(kvs::Key{4}, bytes), nullptr);
  EXPECT_EQ(decoded.find(kvs::Key{100}, bytes)->node.v, 7);
  EXPECT_EQ(decoded.find(kvs::Key{102}, bytes)->node.v, 102);
  EXPECT_EQ(decoded.find(kvs::Key{5}, bytes)->node.v, 5);
}

// At most its capacity, the least recently used dropped first; a key's new bytes replace its old.
TEST(DecodedNodes, KeepsTheMostRecentlyUsedWithinItsCapacity) {
  DecodedNodes<int> decoded(2);
  const auto node = [](int v) { return std::make_shared<const StoredNode<int>>(StoredNode<int>{v, 0, {}, 0}); };
  const kvs::Key a = {1}, b = {2}, c = {3};
  const kvs::Val one = {1}, two = {2};
  decoded.remember(a, one, node(1));
  decoded.remember(b, one, node(2));
  ASSERT_NE(decoded.find(a, one), nullptr);  // a used last: b goes next
  decoded.remember(c, one, node(3));
  EXPECT_EQ(decoded.len(), 2u);
  EXPECT_EQ(decoded.find(b, one), nullptr);
  EXPECT_EQ(decoded.find(a, one)->node, 1);
  EXPECT_EQ(decoded.find(c, one)->node, 3);
  decoded.remember(a, two, node(4));
  EXPECT_EQ(decoded.find(a, one), nullptr);
  EXPECT_EQ(decoded.find(a, two)->node, 4);
  EXPECT_EQ(decoded.len(), 2u);
  DecodedNodes<int> every(0);
  for (std::uint8_t i = 0; i < 50; ++i) every.remember(kvs::Key{i}, one, node(i));
  EXPECT_EQ(every.len(), 50u);
}

}  // namespace engine_idx_trees_tree_cache_test
}  // namespace tolvane::idx
