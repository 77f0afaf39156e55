// DocLengths: the length (token count) of every document of a full-text index, in a B-tree keyed
// by the document id as 8 big-endian bytes, its BState stored alone under the index's
// doc-length tree key without node id. Nodes wait in the tree store until finish, which writes
// them and, when any changed, raises the generation and writes the state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/err/result.h"
#include "engine/idx/docids/doc_ids.h"

namespace tolvane::idx {

class DocLengths {
 public:
  static Result<DocLengths> open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                 std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                                 std::uint32_t cache_size, TreeStoreMode mode);

  Result<std::optional<std::uint64_t>> get_doc_length(kvs::Transaction& tx, DocId id) const;
  Result<std::optional<std::uint64_t>> get_doc_length_mut(kvs::Transaction& tx, DocId id);
  Result<void> set_doc_length(kvs::Transaction& tx, DocId id, std::uint64_t length);
  Result<std::optional<std::uint64_t>> remove_doc_length(kvs::Transaction& tx, DocId id);
  Result<BTreeStatistics> statistics(kvs::Transaction& tx) const;
  Result<void> finish(kvs::Transaction& tx);
  // finish, going on afterwards (write_out_trie_tree).
  Result<void> write_out(kvs::Transaction& tx);

  const TrieTree& btree() const { return btree_; }
  // What a write-out keeps of the tree's nodes (TreeStore::set_keep_cap), and what it kept.
  void set_keep_cap(std::size_t bytes) { store_.set_keep_cap(bytes); }
  std::size_t kept_bytes() const { return store_.kept_bytes(); }

 private:
  DocLengths(kvs::Key state_key, TrieTree btree, TrieStore store)
      : state_key_(std::move(state_key)), btree_(std::move(btree)), store_(std::move(store)) {}

  kvs::Key state_key_;
  TrieTree btree_;
  TrieStore store_;
};

// The 8 big-endian bytes of an id: the key of a document in the doc-length tree.
KeyBytes doc_length_key(DocId id);

// Opens the BState of a tree stored alone under `state_key`, or a fresh one of `default_order`,
// and the tree's store from the registry. Shared by the doc-length and postings trees.
Result<std::pair<TrieTree, TrieStore>> open_trie_tree(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                                      key::TreeNodeProvider provider, kvs::KeyRef state_key,
                                                      std::uint32_t default_order, std::uint32_t cache_size,
                                                      TreeStoreMode mode);
// Finishes the store; when it wrote or removed nodes (or `wrote_out`: it wrote some out before),
// raises the tree's generation and writes its BState under `state_key`.
Result<void> finish_trie_tree(kvs::Transaction& tx, TrieTree& btree, TrieStore& store, kvs::KeyRef state_key,
                              bool wrote_out = false);
// The same in the middle of a write: the store writes its nodes out and goes on over a private
// cache at the raised generation, keeping what fits its cap (TreeStore::write_out).
Result<void> write_out_trie_tree(kvs::Transaction& tx, TrieTree& btree, TrieStore& store, kvs::KeyRef state_key,
                                 bool wrote_out = false);

}  // namespace tolvane::idx
