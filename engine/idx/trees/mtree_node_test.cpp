// M-tree nodes and their document-id bitmaps: the stored byte form, round trips and the
// refusals of damaged records; and damaged records of every tree node type.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/btree_node.h"
#include "engine/idx/trees/mtree_node.h"
#include "engine/idx/trees/vector_codec.h"

namespace tolvane::idx {
namespace engine_idx_trees_mtree_node_test {

// Every node type of the index trees is one a tree store can load and write back.
static_assert(TreeNodeCodec<MTreeNode> && TreeNodeCodec<TrieNode> && TreeNodeCodec<FstNode>);

VectorHandle vec(std::vector<double> xs) { return std::make_shared<const Vector>(Vector{std::move(xs)}); }

DocIdBitmap docs_of(std::vector<std::uint64_t> ids) {
  DocIdBitmap docs;
  for (auto id : ids) docs.insert(id);
  return docs;
}

TEST(DocIdBitmap, SetOperationsAcrossUpperHalves) {
  DocIdBitmap docs;
  EXPECT_TRUE(docs.insert(7));
  EXPECT_FALSE(docs.insert(7));
  // Shift binds tighter than or, so this id is 2^32 + 3: upper half 1, lower half 3.
  EXPECT_TRUE(docs.insert(std::uint64_t{1} << 32 | 3));
  EXPECT_TRUE(docs.insert(UINT64_MAX));
  EXPECT_EQ(docs.len(), 3u);
  EXPECT_EQ(docs.ids(), (std::vector<std::uint64_t>{7, std::uint64_t{1} << 32 | 3, UINT64_MAX}));
  EXPECT_TRUE(docs.contains(UINT64_MAX));
  // Only 2^32 + 3 went in, so a lookup that compared lower halves alone would wrongly find 3.
  EXPECT_FALSE(docs.contains(3));
  EXPECT_TRUE(docs.remove(std::uint64_t{1} << 32 | 3));
  EXPECT_FALSE(docs.remove(std::uint64_t{1} << 32 | 3));
  // The removal took the sole id under upper half 1; equality with a set that never had that half
  // shows that an emptied half does not count.
  EXPECT_EQ(docs, docs_of({7, UINT64_MAX}));
  DocIdBitmap copy = docs;
  copy.insert(8);
  EXPECT_NE(copy, docs);
}

TEST(DocIdBitmap, PortableSixtyFourBitForm) {
  const DocIdBitmap docs = docs_of({1, 2, std::uint64_t{5} << 32 | 9});
  sql::stored::StoredBytes bytes;
  docs.encode_into(bytes);
  // Two bitmaps: upper half 0, then upper half 5.
  ASSERT_GE(bytes.size(), 12u);
  // The first eight bytes are the number of bitmaps, little-endian, and the next four the first
  // one's upper half. Ids 1 and 2 share half 0, so three ids make two bitmaps.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12),
            (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DocIdBitmap::decode(bytes).value(), docs);
  sql::stored::StoredBytes empty;
  DocIdBitmap{}.encode_into(empty);
  EXPECT_EQ(empty, (sql::stored::StoredBytes{0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(DocIdBitmap::decode(empty).value().is_empty());

  struct Case {
    std::string name;
    sql::stored::StoredBytes bytes;
  };
  sql::stored::StoredBytes descending;
  {
    const DocIdBitmap one = docs_of({1});
    sql::stored::StoredBytes part;
    one.encode_into(part);
    // Two copies of the same upper half.
    descending = {2, 0, 0, 0, 0, 0, 0, 0};
    // Offset 8 skips the count that part carries itself, leaving its upper half and bitmap. Each
    // copy is sound alone, so only the repeat can cause the refusal.
    descending.insert(descending.end(), part.begin() + 8, part.end());
    descending.insert(descending.end(), part.begin() + 8, part.end());
  }
  // The whole set can be read before the extra zero is reached, so this case needs decode to
  // demand that its input is used up.
  sql::stored::StoredBytes trailing = bytes;
  trailing.push_back(0);
  const std::vector<Case> cases = {
      {"empty", {}},
      {"count without bitmaps", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"garbage bitmap", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
      {"repeated upper half", descending},
      {"bytes after the set", trailing},
      {"cut short", sql::stored::StoredBytes(bytes.begin(), bytes.end() - 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = DocIdBitmap::decode(c.bytes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), EngineErrorKind::BinaryCodec);
  }
}

MTreeNode sample_leaf() {
  MTreeNode::Leaf leaf;
  // Entered in descending order, [2, 1] before [1, 9], so that the stored form shows the sorting.
  leaf.entries.emplace(vec({2.0, 1.0}), ObjectProperties{0.5, docs_of({3, 4})});
  leaf.entries.emplace(vec({1.0, 9.0}), ObjectProperties{1.5, docs_of({std::uint64_t{1} << 40})});
  return MTreeNode{std::move(leaf)};
}

MTreeNode sample_internal() {
  MTreeNode::Internal internal;
  internal.entries.emplace(vec({0.0, 0.0}), RoutingProperties{7, 0.0, 2.5});
  internal.entries.emplace(vec({4.0, 4.0}), RoutingProperties{8, 5.5, 1.0});
  return MTreeNode{std::move(internal)};
}

TEST(MTreeNode, StoredFormAndRoundTrip) {
  const kvs::Val leaf = sample_leaf().try_to_val().value();
  // Byte 0 is the kind, 1 for a leaf and 2 for an internal node. An eight-byte little-endian entry
  // count follows, so the entries begin at offset 9.
  EXPECT_EQ(leaf[0], 1);
  EXPECT_EQ(std::vector<std::uint8_t>(leaf.begin() + 1, leaf.begin() + 9), (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
  // Entries in vector order: [1, 9] before [2, 1].
  sql::stored::StoredReader in{std::span<const std::uint8_t>(leaf).subspan(9)};
  EXPECT_EQ(vector_fixed_read(in).value(), (Vector{std::vector<double>{1.0, 9.0}}));
  EXPECT_EQ(MTreeNode::try_from_val(leaf).value(), sample_leaf());

  const kvs::Val internal = sample_internal().try_to_val().value();
  EXPECT_EQ(internal[0], 2);
  // The last entry ends with its child node, distance to the parent and radius.
  sql::stored::StoredBytes tail;
  sql::stored::mtree_routing_value_write(8, 5.5, 1.0, tail);
  // Three fields of eight bytes make the 24, and [4, 4] sorts after [0, 0], so the record ends
  // with that entry's values.
  EXPECT_EQ(kvs::Val(internal.end() - 24, internal.end()), tail);
  EXPECT_EQ(MTreeNode::try_from_val(internal).value(), sample_internal());
  EXPECT_NE(sample_leaf(), sample_internal());

  const kvs::Val empty_leaf = MTreeNode{MTreeNode::Leaf{}}.try_to_val().value();
  EXPECT_EQ(empty_leaf, (kvs::Val{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(MTreeNode::try_from_val(empty_leaf).value().is_leaf());
}

TEST(MTreeNode, DamagedRecordsAreRefused) {
  const kvs::Val leaf = sample_leaf().try_to_val().value();
  auto with_kind = [&](std::uint8_t kind) {
    kvs::Val v = leaf;
    v[0] = kind;
    return v;
  };
  // The same object twice.
  MTreeNode::Leaf one;
  one.entries.emplace(vec({1.0}), ObjectProperties{0.0, docs_of({1})});
  kvs::Val twice = MTreeNode{one}.try_to_val().value();
  // The low byte of the count goes from 1 to 2 to agree with the repeated entry; under the old
  // count the repeat would not be read as an entry.
  twice[1] = 2;
  twice.insert(twice.end(), twice.begin() + 9, twice.end());
  // The same object twice with another between them: not next to each other.
  MTreeNode::Leaf other;
  other.entries.emplace(vec({2.0}), ObjectProperties{0.0, docs_of({2})});
  const kvs::Val one_val = MTreeNode{one}.try_to_val().value();
  const kvs::Val other_val = MTreeNode{other}.try_to_val().value();
  kvs::Val apart = one_val;
  // Three entries, [1], [2], [1]. Testing each for equality with the one before it would pass this
  // record; comparing their order, or looking among all earlier entries, catches it.
  apart[1] = 3;
  apart.insert(apart.end(), other_val.begin() + 9, other_val.end());
  apart.insert(apart.end(), one_val.begin() + 9, one_val.end());
  struct Case {
    std::string name;
    kvs::Val val;
    std::string text;
  };
  // Two refusals are told apart: a record whose bytes are there but break a rule is called
  // corrupted, while one that ends too soon reports the failed read.
  const std::vector<Case> cases = {
      {"kind 0", with_kind(0), "Index is corrupted: MTreeNode::try_from_val"},
      {"kind 3", with_kind(3), "Index is corrupted: MTreeNode::try_from_val"},
      {"object twice", twice, "Index is corrupted: MTreeNode::try_from_val"},
      {"object twice, apart", apart, "Index is corrupted: MTreeNode::try_from_val"},
      {"empty", {}, "Bincode error: io error: failed to fill whole buffer"},
      {"cut short", kvs::Val(leaf.begin(), leaf.end() - 1), "Bincode error: io error: failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = MTreeNode::try_from_val(c.val);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().to_string(), c.text);
  }
}

}  // namespace engine_idx_trees_mtree_node_test
}  // namespace tolvane::idx

namespace tolvane::idx {
namespace engine_idx_trees_mtree_node_test {

// Every truncation and every single-byte change of a sound record decodes to a node or an
// error, never past its input (the sanitizer builds watch the reads).
template <class Node>
void decode_damaged_forms(const kvs::Val& sound) {
  // Each prefix is copied into a Val of its own. In a shorter view of the sound record, a read
  // past the cut would still land in valid memory and go unnoticed.
  for (std::size_t cut = 0; cut < sound.size(); ++cut) (void)Node::try_from_val(kvs::Val(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut)));
  for (std::size_t at = 0; at < sound.size(); ++at) {
    // Beside the extremes come 1 and 0x7f, the largest value with the top bit clear. At offset 8
    // of an M-tree record, the top byte of the entry count, 0xff claims at least 255 * 2^56
    // entries, far more than the bytes can hold.
    for (const std::uint8_t b : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{0x7f}, std::uint8_t{0xff}}) {
      kvs::Val v = sound;
      v[at] = b;
      auto got = Node::try_from_val(std::move(v));
      // Some changes still give a readable node, such as one with another distance, so decoding is
      // no failure here; that node must also survive being written. Either outcome is allowed, so
      // the results are dropped.
      if (got) (void)got->try_to_val();
    }
  }
}

TEST(TreeNodeDecoders, DamagedRecordsNeverReadPastTheirInput) {
  decode_damaged_forms<MTreeNode>(sample_leaf().try_to_val().value());
  decode_damaged_forms<MTreeNode>(sample_internal().try_to_val().value());
  TrieKeys trie;
  trie.insert(KeySpan(reinterpret_cast<const std::uint8_t*>("cam_a"), 5), 1);
  trie.insert(KeySpan(reinterpret_cast<const std::uint8_t*>("cam_b"), 5), 2);
  // Two keys part the key range into three, hence three children.
  decode_damaged_forms<TrieNode>(TrieNode::internal(trie, {1, 2, 3}).try_to_val().value());
  // The same keys in the other key form, and in a leaf this time.
  FSTKeys fst(trie);
  decode_damaged_forms<FstNode>(FstNode::leaf(fst).try_to_val().value());
}

}  // namespace engine_idx_trees_mtree_node_test
}  // namespace tolvane::idx
