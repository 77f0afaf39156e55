// B-tree nodes: their stored byte form over both key sets, the refusals of damaged records, the
// split of an internal node and the append of a right sibling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/btree_node.h"
#include "engine/idx/trees/snappy_frame.h"

namespace tolvane::idx {
namespace engine_idx_trees_btree_node_test {

KeyBytes bytes_of(std::string_view s) { return KeyBytes(s.begin(), s.end()); }

// Keys go in one by one through insert, so an FSTKeys set comes out not yet compiled, which
// TermNodeIsCompiledBeforeItIsStored relies on.
template <class K>
K keys_of(std::vector<std::pair<std::string, std::uint64_t>> entries) {
  K keys;
  for (const auto& [k, p] : entries) keys.insert(bytes_of(k), p);
  return keys;
}

// Lowest byte first: le64(7) is a 7 followed by seven zeros. Expected records are built with it,
// apart from the writer under test.
std::vector<std::uint8_t> le64(std::uint64_t n) {
  std::vector<std::uint8_t> out(8);
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
  return out;
}

// Checks the record piece by piece: the kind byte, the eight length bytes, then the stream, which
// is decoded before it is compared so that the test does not depend on the exact compressed bytes.
TEST(BTreeNode, DocIdLeafWithOneKeyIsKindTwoAndOneSnappyStream) {
  TrieNode leaf = TrieNode::leaf(keys_of<TrieKeys>({{"x", 7}}));
  const kvs::Val val = leaf.try_to_val().value();
  // Kind and length take 9 bytes; the reads and the subspan below need them to be there.
  ASSERT_GT(val.size(), 9u);
  EXPECT_EQ(val[0], 2);
  std::uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n |= std::uint64_t{val[static_cast<std::size_t>(1 + i)]} << (8 * i);
  // The length covers everything after the first 9 bytes, so nothing follows the keys of a leaf.
  ASSERT_EQ(n, val.size() - 9);
  auto plain = snappy_frame_decode(std::span<const std::uint8_t>(val).subspan(9));
  ASSERT_TRUE(plain.has_value());
  // One entry in plain form: two u64 values of 1, the key byte and the payload, 8 + 8 + 1 + 8 = 25
  // bytes.
  std::vector<std::uint8_t> expected = le64(1);
  for (auto b : le64(1)) expected.push_back(b);
  expected.push_back('x');
  for (auto b : le64(7)) expected.push_back(b);
  EXPECT_EQ(*plain, expected);
  EXPECT_EQ(plain->size(), 25u);
}

TEST(BTreeNode, InternalNodeEndsWithItsChildIds) {
  TrieNode node = TrieNode::internal(keys_of<TrieKeys>({{"m", 1}}), {5, 9});
  const kvs::Val val = node.try_to_val().value();
  EXPECT_EQ(val[0], 1);
  // The count 2 and the ids 5 and 9 make 24 bytes. They are matched from the end of the record, so
  // the length of the key segment before them does not matter.
  std::vector<std::uint8_t> tail = le64(2);
  for (auto b : le64(5)) tail.push_back(b);
  for (auto b : le64(9)) tail.push_back(b);
  ASSERT_GE(val.size(), tail.size());
  EXPECT_EQ(std::vector<std::uint8_t>(val.end() - static_cast<std::ptrdiff_t>(tail.size()), val.end()), tail);
}

// Encodes a copy, since try_to_val may compile the key set it works on, and keeps `node` as the
// untouched reference. Keys are compared by their entries, not as whole nodes, so the form a key
// set is held in plays no part.
template <class Node>
void expect_round_trip(Node node) {
  Node copy = node;
  auto val = copy.try_to_val();
  ASSERT_TRUE(val.has_value()) << val.error().to_string();
  auto back = Node::try_from_val(*val);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(back->is_internal(), node.is_internal());
  EXPECT_EQ(back->keys().entries(), node.keys().entries());
  // children() is null for a leaf, so the lists are followed only for internal nodes.
  if (node.is_internal()) {
    EXPECT_EQ(*back->children(), *node.children());
  }
  // Encoding the decoded node again gives the same bytes.
  EXPECT_EQ(back->try_to_val().value(), *val);
}

// Takes in the edge cases: empty key sets, a key that is a prefix of the next, child id 0, and an
// internal node with neither keys nor children, which the codec accepts because it does not check
// the child count against the keys.
TEST(BTreeNode, RoundTripsOverBothKeySets) {
  expect_round_trip(TrieNode::leaf(TrieKeys{}));
  expect_round_trip(TrieNode::internal(TrieKeys{}, {}));
  expect_round_trip(TrieNode::internal(keys_of<TrieKeys>({{"a", 1}, {"ab", 2}}), {3, 4, 5}));
  expect_round_trip(FstNode::leaf(FSTKeys{}));
  expect_round_trip(FstNode::leaf(keys_of<FSTKeys>({{"b", 9}, {"ba", 8}, {"c", 1}})));
  expect_round_trip(FstNode::internal(keys_of<FSTKeys>({{"term", 4}}), {0, 1}));
}

// The second encoding starts from keys already compiled and must give the same bytes as the first.
TEST(BTreeNode, TermNodeIsCompiledBeforeItIsStored) {
  FstNode node = FstNode::leaf(keys_of<FSTKeys>({{"room_north", 1}}));
  ASSERT_FALSE(node.keys().is_compiled());
  const kvs::Val first = node.try_to_val().value();
  EXPECT_TRUE(node.keys().is_compiled());
  EXPECT_EQ(node.try_to_val().value(), first);
}

TEST(BTreeNode, DamagedRecordsAreRefused) {
  const kvs::Val leaf = TrieNode::leaf(keys_of<TrieKeys>({{"a", 1}})).try_to_val().value();
  struct Case {
    std::string name;
    kvs::Val val;
    std::string text;
  };
  // Only the kind byte changes, so the key segment stays readable and the outcome depends on the
  // kind alone.
  auto with_kind = [&](std::uint8_t kind) {
    kvs::Val v = leaf;
    v[0] = kind;
    return v;
  };
  // Under kind 1 the leaf's bytes end where the child count should start, so that read runs out.
  // The cut record keeps the kind and 4 of the 8 length bytes, so it fails inside the key segment.
  const std::vector<Case> cases = {
      {"empty", {}, "Bincode error: io error: failed to fill whole buffer"},
      {"kind 0", with_kind(0), "Index is corrupted: BTreeNode::try_from_val"},
      {"kind 3", with_kind(3), "Index is corrupted: BTreeNode::try_from_val"},
      {"kind 255", with_kind(255), "Index is corrupted: BTreeNode::try_from_val"},
      {"internal without children", with_kind(1), "Bincode error: io error: failed to fill whole buffer"},
      {"key block cut short", kvs::Val(leaf.begin(), leaf.begin() + 5), "Bincode error: io error: failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = TrieNode::try_from_val(c.val);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), c.text);
  }
  // A kind byte other than 1 and 2 before an unreadable key block reports the block.
  auto bad_block = TrieNode::try_from_val({7, 1});
  ASSERT_FALSE(bad_block.has_value());
  EXPECT_EQ(bad_block.error().kind(), EngineErrorKind::BinaryCodec);
}

// Five keys have their median at position 2, so "c" goes up, two keys stay on each side, and each
// half gets three of the six children.
TEST(BTreeNode, SplitInternalSharesKeysAndChildren) {
  auto split = TrieNode::split_internal(keys_of<TrieKeys>({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}}),
                                        {10, 11, 12, 13, 14, 15})
                   .value();
  EXPECT_EQ(split.median_key, bytes_of("c"));
  EXPECT_EQ(split.median_payload, 3u);
  EXPECT_EQ(split.left.keys().entries(), (keys_of<TrieKeys>({{"a", 1}, {"b", 2}}).entries()));
  EXPECT_EQ(split.right.keys().entries(), (keys_of<TrieKeys>({{"d", 4}, {"e", 5}}).entries()));
  EXPECT_EQ(*split.left.children(), (std::vector<NodeId>{10, 11, 12}));
  EXPECT_EQ(*split.right.children(), (std::vector<NodeId>{13, 14, 15}));

  // Three keys put the median at 1, so the left half alone needs two children and one is too few.
  auto short_list = TrieNode::split_internal(keys_of<TrieKeys>({{"a", 1}, {"b", 2}, {"c", 3}}), {1});
  ASSERT_FALSE(short_list.has_value());
  EXPECT_EQ(short_list.error().to_string(), "Index is corrupted: BTreeNode::split_internal");
  // The key split fails before the child list is looked at, so the error is the key set's own.
  auto empty = TrieNode::split_internal(TrieKeys{}, {1});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().to_string(), "The database encountered unreachable logic: BKeys/TrieKeys::split_keys");
}

TEST(BTreeNode, AppendMergesSiblingsOfOneShape) {
  TrieNode left = TrieNode::leaf(keys_of<TrieKeys>({{"a", 1}}));
  ASSERT_TRUE(left.append(bytes_of("b"), 2, TrieNode::leaf(keys_of<TrieKeys>({{"c", 3}}))).has_value());
  EXPECT_EQ(left.keys().entries(), (keys_of<TrieKeys>({{"a", 1}, {"b", 2}, {"c", 3}}).entries()));

  // An empty right sibling still brings the separator down into the left node.
  TrieNode only = TrieNode::leaf(keys_of<TrieKeys>({{"a", 1}}));
  ASSERT_TRUE(only.append(bytes_of("b"), 2, TrieNode::leaf(TrieKeys{})).has_value());
  EXPECT_EQ(only.keys().entries(), (keys_of<TrieKeys>({{"a", 1}, {"b", 2}}).entries()));

  // One key, the separator and two more make 4 keys, and 2 + 3 children make 5, so the merged node
  // again has one child more than keys.
  FstNode inner = FstNode::internal(keys_of<FSTKeys>({{"b", 1}}), {1, 2});
  ASSERT_TRUE(inner.append(bytes_of("d"), 4, FstNode::internal(keys_of<FSTKeys>({{"f", 6}, {"h", 8}}), {3, 4, 5}))
                  .has_value());
  EXPECT_EQ(*inner.children(), (std::vector<NodeId>{1, 2, 3, 4, 5}));
  EXPECT_EQ(inner.keys().entries(), (keys_of<FSTKeys>({{"b", 1}, {"d", 4}, {"f", 6}, {"h", 8}}).entries()));

  struct Case {
    TrieNode node;
    TrieNode other;
    std::string text;
  };
  // The number in the message tells the shape of the node appended to: 1 for internal, 2 for a
  // leaf.
  const std::vector<Case> cases = {
      {TrieNode::internal(keys_of<TrieKeys>({{"a", 1}}), {1, 2}), TrieNode::leaf(keys_of<TrieKeys>({{"c", 3}})),
       "Index is corrupted: BTree::append(1)"},
      {TrieNode::leaf(keys_of<TrieKeys>({{"a", 1}})), TrieNode::internal(keys_of<TrieKeys>({{"c", 3}}), {1, 2}),
       "Index is corrupted: BTree::append(2)"},
  };
  for (const auto& c : cases) {
    // The append works on a copy, so the comparison at the end can show that a refused append left
    // the node as it was.
    TrieNode node = c.node;
    auto got = node.append(bytes_of("b"), 2, c.other);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), c.text);
    EXPECT_EQ(node, c.node);
  }
}

}  // namespace engine_idx_trees_btree_node_test
}  // namespace tolvane::idx
