/*
 * Turns a B-tree node into its stored record and back, and does the two structural steps on nodes
 * in memory: cutting a full internal node in two and joining two siblings. A failed byte read of
 * the kind or the child ids is wrapped as BinaryCodec, while an unknown kind or a shape that does
 * not fit is CorruptedIndex.
 */
#include "engine/idx/trees/btree_node.h"

#include "engine/err/engine_error.h"
#include "engine/sql/stored/fixed.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::idx {

template <class K>
Result<BTreeNode<K>> BTreeNode<K>::try_from_val(kvs::Val val) {
  sql::stored::StoredReader in{std::span<const std::uint8_t>(val)};
  auto kind = in.byte();
  if (!kind) return fail(err::BinaryCodec{std::move(kind).error()});
  K keys = TRY(K::decode_from(in));
  switch (*kind) {
    case 1: {
      auto children = sql::stored::node_ids_fixed_read(in);
      if (!children) return fail(err::BinaryCodec{std::move(children).error()});
      return internal(std::move(keys), std::move(*children));
    }
    case 2: return leaf(std::move(keys));
    default: return fail(err::CorruptedIndex{"BTreeNode::try_from_val"});
  }
}

template <class K>
Result<kvs::Val> BTreeNode<K>::try_to_val() {
  // Runs before the encoding and may change the key set in place, so this method cannot be const.
  TRY(keys().to_map());
  kvs::Val out;
  out.push_back(is_internal() ? 1 : 2);
  TRY(keys().encode_into(out));
  if (const auto* kids = children()) sql::stored::node_ids_fixed_write(*kids, out);
  return out;
}

template <class K>
Result<typename BTreeNode<K>::InternalSplit> BTreeNode<K>::split_internal(K keys, std::vector<NodeId> children) {
  KeySplit<K> split = TRY(std::move(keys).split_keys());
  const std::size_t m = static_cast<std::size_t>(split.median_position);
  // With 5 keys and m = 2 the left half keeps children 0 to 2 and the right half takes 3 to 5. A
  // shorter list would put the start of the right range past the end.
  if (children.size() < m + 1) return fail(err::CorruptedIndex{"BTreeNode::split_internal"});
  // Copied out before the resize below drops these ids from the left list.
  std::vector<NodeId> right_children(children.begin() + static_cast<std::ptrdiff_t>(m + 1), children.end());
  children.resize(m + 1);
  return InternalSplit{internal(std::move(split.left), std::move(children)),
                       internal(std::move(split.right), std::move(right_children)), std::move(split.median_key),
                       split.median_payload};
}

template <class K>
Result<void> BTreeNode<K>::append(KeySpan key, std::uint64_t payload, BTreeNode other) {
  if (is_internal() != other.is_internal()) {
    return fail(err::CorruptedIndex{is_internal() ? "BTree::append(1)" : "BTree::append(2)"});
  }
  if (auto* kids = children()) {
    // Not null here: the shapes were found equal above, and this node has children.
    auto* more = other.children();
    kids->insert(kids->end(), more->begin(), more->end());
  }
  keys().append(std::move(other.keys()));
  keys().insert(key, payload);
  return {};
}

template struct BTreeNode<TrieKeys>;
template struct BTreeNode<FSTKeys>;

}  // namespace tolvane::idx
