// New nodes of a tree store: a writing store keys them under the tree's node key, a reading store
// refuses and drops them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/idx/trees/tree_store.h"
#include "engine/util/encoding.h"

namespace tolvane::idx {
namespace engine_idx_trees_tree_store_test {

// A node that lets the test see whether the store still holds it.
struct TrackedNode {
  // Copies of a node share this count, so a weak_ptr to it expires only once the last copy is
  // gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  std::vector<std::uint64_t> keys;
};

key::TreeNodeProvider postings_of_ix() {
  // The four short names make the expected key bytes easy to trace by hand.
  return {key::TreeNodeKind::Postings, std::make_shared<const key::IndexKeyNames>(key::IndexKeyNames{"n", "d", "t", "ix"})};
}

TEST(TreeStore, WritingStoreKeysTheNewNode) {
  const TreeStore<TrackedNode> store(TreeStoreMode::Write, postings_of_ix());
  TrackedNode node;
  node.keys = {7, 9};
  // Passed as an lvalue, so the store works on a copy and the test's own node stays intact.
  auto stored = store.new_node(1, node);
  ASSERT_TRUE(stored.has_value()) << stored.error().to_string();
  EXPECT_EQ(stored->id, 1u);
  EXPECT_EQ(stored->size, 0u);
  EXPECT_EQ(stored->node.keys, (std::vector<std::uint64_t>{7, 9}));
  // The names show up in order as 6e, 64, 74 and 6978, each closed by a 00 byte; the last eight
  // bytes are node id 1, big-endian.
  EXPECT_EQ(util::hex_encode(stored->key), "2f2a6e002a64002a74002b697800216270010000000000000001");
}

TEST(TreeStore, BareIdStoreKeysByTheIdAlone) {
  // Null names are accepted here because a BareId key uses none of them.
  const TreeStore<TrackedNode> store(TreeStoreMode::Write, key::TreeNodeProvider{key::TreeNodeKind::BareId, nullptr});
  auto stored = store.new_node(0, TrackedNode{});
  ASSERT_TRUE(stored.has_value());
  // Id 0 gives just eight zero bytes, with no prefix.
  EXPECT_EQ(util::hex_encode(stored->key), "0000000000000000");
}

TEST(TreeStore, IndexTreeWithoutItsNamesIsRefused) {
  const TreeStore<TrackedNode> store(TreeStoreMode::Write, key::TreeNodeProvider{key::TreeNodeKind::Terms, nullptr});
  auto stored = store.new_node(1, TrackedNode{});
  ASSERT_FALSE(stored.has_value());
  // The store is in Write mode, so the refusal comes from building the key, as the name in the
  // message shows.
  EXPECT_EQ(stored.error().to_string(), "The database encountered unreachable logic: tree_node_key");
}

TEST(TreeStore, ReadingStoreRefusesAndDropsTheNode) {
  const TreeStore<TrackedNode> store(TreeStoreMode::Read, postings_of_ix());
  TrackedNode node;
  // Taken before the move, and without keeping the count alive.
  std::weak_ptr<int> watch = node.alive;
  // The move empties the test's own pointer; with a copy, `node` would keep the count alive and
  // the last check would fail.
  auto stored = store.new_node(1, std::move(node));
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().to_string(), "The database encountered unreachable logic: TreeStore::new_node");
  EXPECT_TRUE(watch.expired());
}

TEST(TreeStore, NodeKeysOfOneTreeSortByNodeId) {
  const TreeStore<TrackedNode> store(TreeStoreMode::Write, postings_of_ix());
  // The step from 255 to 256 carries into a second byte: with the low byte first, ff 00 would sort
  // after 00 01.
  const std::vector<std::uint64_t> ids = {0, 1, 255, 256, 65536, UINT64_MAX};
  for (std::size_t i = 1; i < ids.size(); ++i) {
    auto lower = store.new_node(ids[i - 1], TrackedNode{});
    auto upper = store.new_node(ids[i], TrackedNode{});
    ASSERT_TRUE(lower && upper);
    EXPECT_LT(lower->key, upper->key) << ids[i - 1] << " vs " << ids[i];
  }
}

TEST(IndexStores, EachRegistryIsNewAndShared) {
  const auto a = index_stores_new();
  const auto b = index_stores_new();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // One owner means the registry is not also held elsewhere, such as in a global.
  EXPECT_EQ(a.use_count(), 1);
}

}  // namespace engine_idx_trees_tree_store_test
}  // namespace tolvane::idx
