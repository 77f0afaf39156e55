// DocIds: the dense u64 document ids of one index (full-text or vector): a B-tree from document
// key (the record id in its stored form) to id, one IndexDocKeys entry per id holding the key,
// and the id State under the index's doc-id tree key without node id. Freed ids are reused
// smallest first. Tree nodes wait in the tree store until finish, which writes them and, when any
// changed, raises the tree's generation and writes the state; an unfinished DocIds writes no node.
// One owner at a time (its index keeps it behind a lock).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "engine/err/result.h"
#include "engine/idx/docids/state.h"
#include "engine/idx/trees/btree.h"
#include "engine/idx/trees/btree_statistics.h"
#include "engine/idx/trees/index_store_registry.h"
#include "engine/key/index_key_names.h"
#include "engine/kvs/transaction.h"

namespace tolvane::idx {

using DocId = std::uint64_t;
using TrieTree = BTree<TrieKeys>;
using TrieStore = TrieTree::Store;

// A document id and whether the resolve handed it out just now.
struct Resolved {
  DocId id = 0;
  bool is_new = false;
  friend bool operator==(const Resolved&, const Resolved&) = default;
};

class DocIds {
 public:
  static Result<DocIds> open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                             std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                             std::uint32_t cache_size, TreeStoreMode mode);

  Result<Resolved> resolve_doc_id(kvs::Transaction& tx, KeySpan doc_key);
  Result<std::optional<DocId>> get_doc_id(kvs::Transaction& tx, KeySpan doc_key) const;
  Result<std::optional<kvs::Val>> get_doc_key(kvs::Transaction& tx, DocId id) const;
  // The document keys of `ids` in one store call: `each` gets each id's place in `ids` and its key,
  // nothing for an id without one, in the order of `ids`.
  Result<void> get_doc_keys(kvs::Transaction& tx, std::span<const DocId> ids, kvs::ValueVisitor each) const;
  Result<std::optional<DocId>> remove_doc(kvs::Transaction& tx, KeySpan doc_key);
  Result<BTreeStatistics> statistics(kvs::Transaction& tx) const;
  Result<void> finish(kvs::Transaction& tx);
  // finish in the middle of a write: the store goes on over a private cache at the raised
  // generation with what it kept, and the freed ids stay known.
  Result<void> write_out(kvs::Transaction& tx);

  const TrieTree& btree() const { return btree_; }
  // What a write-out keeps of the tree's nodes (TreeStore::set_keep_cap), and what it kept.
  void set_keep_cap(std::size_t bytes) { store_.set_keep_cap(bytes); }
  std::size_t kept_bytes() const { return store_.kept_bytes(); }
  const docids::State& state() const { return state_; }

 private:
  DocIds(std::shared_ptr<const key::IndexKeyNames> names, kvs::Key state_key, docids::State state, TrieTree btree,
         TrieStore store)
      : names_(std::move(names)), state_key_(std::move(state_key)), state_(std::move(state)),
        btree_(std::move(btree)), store_(std::move(store)) {}

  std::shared_ptr<const key::IndexKeyNames> names_;
  kvs::Key state_key_;
  docids::State state_;  // its btree part is kept in btree_ between open and finish
  TrieTree btree_;
  TrieStore store_;
};

}  // namespace tolvane::idx
