/*
 * Turns M-tree nodes into stored bytes and back, and merges, compares, measures and copies them.
 * Decoding reads the kind byte and the count, then builds a leaf or an internal map entry by
 * entry; encoding writes the kind byte and hands the entries to mtree_node_body_write with a
 * callback for their properties. Codec failures come out as engine errors both ways. The two kinds
 * differ in repeats: a leaf holds an object once, an internal node keeps equal routing objects.
 */
#include "engine/idx/trees/mtree_node.h"

#include <memory>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/vector_codec.h"
#include "engine/sql/stored/fixed.h"

namespace tolvane::idx {

namespace {

// These bytes are in stored records, so changing them makes existing nodes unreadable. They are
// not the variant's index, which is 0 for Internal and 1 for Leaf.
constexpr std::uint8_t kMTreeLeafKind = 1;
constexpr std::uint8_t kMTreeInternalKind = 2;
// The shortest stored entry: an empty vector (variant and count) and two 8-byte fields (a leaf's
// parent distance and doc-id set length, an internal node's three).
constexpr std::uint64_t kMTreeEntryLeastBytes = 4 + 8 + 8 + 8;

// Wraps a codec's error as BinaryCodec, so that TRY can pass it on from a function returning the
// engine's Result.
template <class T>
Result<T> mtree_read(sql::stored::CodecResult<T> read) {
  if (!read) return fail(err::BinaryCodec{std::move(read).error()});
  return std::move(*read);
}

// Compares entry by entry in iteration order, so equal routing objects stored in a different order
// make two nodes unequal. The size check comes first because the loop tests only `i` against its
// end.
template <class Map>
bool mtree_maps_equal(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(*i->first == *j->first) || !(i->second == j->second)) return false;
  }
  return true;
}

}  // namespace

Result<MTreeNode> MTreeNode::try_from_val(kvs::Val val) {
  sql::stored::StoredReader in{std::span<const std::uint8_t>(val)};
  const std::uint8_t kind = TRY(mtree_read(in.byte()));
  if (kind != kMTreeLeafKind && kind != kMTreeInternalKind) return fail(err::CorruptedIndex{"MTreeNode::try_from_val"});
  const std::uint64_t count = TRY(mtree_read(sql::stored::fixed_count_read(in)));
  Leaf leaf;
  Internal internal;
  // The array is sized once where the record could hold that many entries; a damaged count fails
  // on reading instead of reserving.
  if (count <= in.remaining() / kMTreeEntryLeastBytes) {
    // With 280 bytes left, a count of up to 10 gets here (280 / 28); a count of 11 skips the
    // reservation, and the loop below then runs out of input and fails.
    if (kind == kMTreeLeafKind) {
      leaf.entries.reserve(count);
    } else {
      internal.entries.reserve(count);
    }
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    auto object = std::make_shared<const Vector>(TRY(mtree_read(vector_fixed_read(in))));
    bool fresh = false;
    if (kind == kMTreeLeafKind) {
      ObjectProperties props;
      props.parent_dist = TRY(mtree_read(in.le<double>()));
      const auto docs = TRY(mtree_read(sql::stored::byte_string_fixed_read(in)));
      props.docs = TRY(DocIdBitmap::decode(docs));
      // `second` is false where an equal object is already in the leaf, which the check below
      // turns into CorruptedIndex.
      fresh = leaf.entries.emplace(std::move(object), std::move(props)).second;
    } else {
      RoutingProperties props;
      props.node = TRY(mtree_read(in.le<std::uint64_t>()));
      props.parent_dist = TRY(mtree_read(in.le<double>()));
      props.radius = TRY(mtree_read(in.le<double>()));
      internal.entries.emplace(std::move(object), props);
      // Equal routing objects are valid here, so no internal entry counts as a repeat.
      fresh = true;
    }
    if (!fresh) return fail(err::CorruptedIndex{"MTreeNode::try_from_val"});
  }
  if (kind == kMTreeLeafKind) return MTreeNode{std::move(leaf)};
  return MTreeNode{std::move(internal)};
}

Result<kvs::Val> MTreeNode::try_to_val() const {
  kvs::Val out;
  sql::stored::CodecResult<void> written;
  if (const auto* leaf = std::get_if<Leaf>(&shape)) {
    out.push_back(kMTreeLeafKind);
    // One buffer serves all entries and is cleared for each. The set is encoded into it first
    // because its length is stored ahead of its bytes.
    sql::stored::StoredBytes docs;
    written = mtree_node_body_write(leaf->entries, out, [&](const ObjectProperties& props, auto& bytes) {
      docs.clear();
      props.docs.encode_into(docs);
      sql::stored::mtree_leaf_value_write(props.parent_dist, docs, bytes);
      return sql::stored::CodecResult<void>();
    });
  } else {
    out.push_back(kMTreeInternalKind);
    written = mtree_node_body_write(std::get<Internal>(shape).entries, out, [](const RoutingProperties& props, auto& bytes) {
      sql::stored::mtree_routing_value_write(props.node, props.parent_dist, props.radius, bytes);
      return sql::stored::CodecResult<void>();
    });
  }
  // On failure the partly written `out` is dropped, and the caller gets only the error.
  if (!written) return fail(err::BinaryCodec{std::move(written).error()});
  return out;
}

std::size_t MTreeNode::len() const {
  return std::visit([](const auto& node) { return node.entries.size(); }, shape);
}

namespace {

// The allocator's header of one array.
constexpr std::size_t kArrayHeaderBytes = 16;
// A shared vector's block: its counts, the vector (a short one's elements in place) and the
// allocator's header; a longer vector's elements and their header beside it.
constexpr std::size_t kVectorBlockBytes = 16 + sizeof(Vector) + kArrayHeaderBytes;

// A null handle counts as nothing. Elements held in place report no allocation and add nothing to
// the block; elements reporting 512 allocated bytes add 528, with their array's header.
std::size_t vector_bytes(const VectorHandle& v) {
  if (!v) return 0;
  const std::size_t elements = std::visit([](const auto& e) { return e.allocated_bytes(); }, v->elements);
  return kVectorBlockBytes + (elements > 0 ? elements + kArrayHeaderBytes : 0);
}

}  // namespace

std::size_t MTreeNode::memory_bytes() const {
  std::size_t bytes = sizeof(MTreeNode);
  if (const auto* leaf = std::get_if<Leaf>(&shape)) {
    // Capacity is counted, not size, since spare slots take memory too; the properties' fixed part
    // is already within value_type.
    if (leaf->entries.capacity() > 0) bytes += kArrayHeaderBytes + leaf->entries.capacity() * sizeof(LeafMap::value_type);
    for (const auto& [object, props] : leaf->entries) bytes += vector_bytes(object) + props.docs.memory_bytes();
    return bytes;
  }
  const InternalMap& entries = std::get<Internal>(shape).entries;
  if (entries.capacity() > 0) bytes += kArrayHeaderBytes + entries.capacity() * sizeof(InternalMap::value_type);
  // Routing properties are plain numbers inside the array, so only the vectors are added here.
  for (const auto& [routing, props] : entries) bytes += vector_bytes(routing);
  return bytes;
}

// Moves the entries out, so it is called on an expiring node, whose entries must not be relied on
// afterwards.
Result<MTreeNode::LeafMap> MTreeNode::leaf() && {
  auto* node = std::get_if<Leaf>(&shape);
  if (node == nullptr) return fail(err::Unreachable{"MTreeNode::lead"});
  return std::move(node->entries);
}

Result<MTreeNode::InternalMap> MTreeNode::internal() && {
  auto* node = std::get_if<Internal>(&shape);
  if (node == nullptr) return fail(err::Unreachable{"MTreeNode::internal"});
  return std::move(node->entries);
}

Result<void> MTreeNode::merge(MTreeNode other) {
  // Checked before anything is changed; it also makes the std::get calls on `other` below sure to
  // find their kind.
  if (shape.index() != other.shape.index()) return fail(err::Unreachable{"MTreeNode::merge"});
  if (auto* leaf = std::get_if<Leaf>(&shape)) {
    for (auto& [object, props] : std::get<Leaf>(other.shape).entries) {
      auto [at, fresh] = leaf->entries.try_emplace(object, props);
      if (!fresh) {
        // An object held here with documents 1 and 2 at distance 0.5, and in `other` with 2 and 3
        // at 0.8, ends with 1, 2 and 3 at 0.5.
        for (const std::uint64_t id : props.docs.ids()) at->second.docs.insert(id);
      }
    }
    return {};
  }
  auto& mine = std::get<Internal>(shape).entries;
  for (auto& entry : std::get<Internal>(other.shape).entries) mine.insert(entry);
  return {};
}

bool operator==(const MTreeNode& a, const MTreeNode& b) {
  if (a.shape.index() != b.shape.index()) return false;
  if (const auto* leaf = std::get_if<MTreeNode::Leaf>(&a.shape)) {
    return mtree_maps_equal(leaf->entries, std::get<MTreeNode::Leaf>(b.shape).entries);
  }
  return mtree_maps_equal(std::get<MTreeNode::Internal>(a.shape).entries, std::get<MTreeNode::Internal>(b.shape).entries);
}

MTreeNode MTreeNode::detached() const {
  // Copies the vector itself, not the handle, and dereferences it unchecked: every handle in the
  // node must be non-null.
  const auto own = [](const VectorHandle& v) { return std::make_shared<const Vector>(*v); };
  if (const auto* leaf = std::get_if<Leaf>(&shape)) {
    Leaf copy;
    copy.entries.reserve(leaf->entries.size());
    // The source is walked in vector order, so each entry belongs at the end of the copy.
    for (const auto& [object, props] : leaf->entries) copy.entries.emplace_hint(copy.entries.end(), own(object), props);
    return MTreeNode{std::move(copy)};
  }
  Internal copy;
  copy.entries.reserve(std::get<Internal>(shape).entries.size());
  for (const auto& [routing, props] : std::get<Internal>(shape).entries) {
    copy.entries.emplace_hint(copy.entries.end(), own(routing), props);
  }
  return MTreeNode{std::move(copy)};
}

}  // namespace tolvane::idx
