// Postings: the frequency of every (term, document) pair of a full-text index, in a B-tree whose
// key is the pair's whole "!bf" storage key (so one term's pairs lie together, by document id);
// no value is ever stored under that key itself. The BState is stored alone under the index's
// postings tree key without node id; finish as for DocLengths.
//
// A writer's changes wait in a list in the order they came, and go into the tree together, sorted
// by key (the last change of a pair wins): a leaf's run of keys is changed at one descent instead
// of one descent a key. That is at finish, or once the list's bytes reach their share of the
// memory budget of the statement running (pending_share: putting them in takes about three times
// what they hold, for the sort), or kPendingChanges with no budget. Nothing reads a write store's
// tree (reads go through an index opened to read, after the writer's finish), so nothing but
// finish needs the list applied: a write-out in the middle of a write (write_out) leaves it waiting.
//
// While the list goes in, the leaves it changes wait in the tree store: once they pass their share
// of the budget (store_share), the list stops between two leaves, the store writes its nodes into
// the transaction (but those it keeps, up to the cap its owner sets) and goes on over a fresh
// private cache (TreeStore::write_out), and the rest of the list goes in from there. A list touching every leaf of a large tree so holds a few leaves at
// once, not the tree. The tree's state is written at finish, as ever; nothing reads the nodes
// written before then but this writer (a read of the index has the writer finished first).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/doc_lengths.h"

namespace tolvane::idx {

using TermId = std::uint64_t;

class Postings {
 public:
  static Result<Postings> open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                               std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                               std::uint32_t cache_size, TreeStoreMode mode);

  Result<void> update_posting(kvs::Transaction& tx, TermId term, DocId doc, std::uint64_t frequency);
  Result<std::optional<std::uint64_t>> get_term_frequency(kvs::Transaction& tx, TermId term, DocId doc) const;
  Result<void> remove_posting(kvs::Transaction& tx, TermId term, DocId doc);
  Result<BTreeStatistics> statistics(kvs::Transaction& tx) const;
  Result<void> finish(kvs::Transaction& tx);
  // Writes out the store's changed nodes, going on with the nodes it kept and the waiting list,
  // which goes in only once full (or at finish).
  Result<void> write_out(kvs::Transaction& tx);

  const TrieTree& btree() const { return btree_; }
  // What a write-out keeps of the tree's nodes (TreeStore::set_keep_cap), and what it kept.
  void set_keep_cap(std::size_t bytes) { store_.set_keep_cap(bytes); }
  std::size_t kept_bytes() const { return store_.kept_bytes(); }
  std::size_t pending_changes() const { return pending_.size(); }
  // The bytes the waiting list takes, room not yet used included.
  std::size_t pending_bytes() const { return pending_.capacity() * sizeof(Change); }
  // How many times the store wrote its nodes out while the list went in, since the writer opened.
  std::size_t store_write_outs() const { return store_write_outs_; }

  // How many changes wait before they go into the tree where no budget is open (about 2.5 MiB).
  static constexpr std::size_t kPendingChanges = std::size_t{1} << 16;
  // The most bytes the waiting changes may hold under a statement whose budget is `limit`.
  static constexpr std::size_t pending_share(std::uint64_t limit) { return static_cast<std::size_t>(limit / 32); }
  // The most bytes the tree store's changed nodes may hold while the list goes in, under a statement
  // whose budget is `limit`: past it the store writes them out (apply_pending).
  static constexpr std::size_t store_share(std::uint64_t limit) { return static_cast<std::size_t>(limit / 32); }

 private:
  Postings(std::shared_ptr<const key::IndexKeyNames> names, kvs::Key state_key, KeyBytes key_prefix, TrieTree btree,
           TrieStore store)
      : names_(std::move(names)), state_key_(std::move(state_key)), key_prefix_(std::move(key_prefix)),
        btree_(std::move(btree)), store_(std::move(store)) {}

  struct Change {
    TermId term = 0;
    DocId doc = 0;
    std::optional<std::uint64_t> frequency;  // none: the pair leaves
    std::size_t order = 0;                   // the change's place in the list as it came
  };
  Result<void> hold(kvs::Transaction& tx, Change change);
  // Orders the waiting list by pair, the changes to one pair as they came.
  void sort_pending();
  // Puts the waiting changes into the tree; the list is emptied once they all went in.
  Result<void> apply_pending(kvs::Transaction& tx);

  std::shared_ptr<const key::IndexKeyNames> names_;
  kvs::Key state_key_;
  // The pairs' key up to the term id: a pair's key is it, then term and document id big-endian.
  KeyBytes key_prefix_;
  TrieTree btree_;
  TrieStore store_;
  std::vector<Change> pending_;
  // The store wrote nodes out since the last finish: finish writes the tree's state even when the
  // store holds nothing more.
  bool wrote_out_ = false;
  std::size_t store_write_outs_ = 0;
};

// The tree key of the pair (term, doc) after the prefix all pairs of an index share.
void posting_key_into(KeyBytes& out, KeySpan prefix, TermId term, DocId doc);

}  // namespace tolvane::idx
