// Postings: the frequency of every (term, document) pair of a full-text index, in a B-tree whose
// key is the pair's whole "!bf" storage key (so one term's pairs lie together, by document id);
// no value is ever stored under that key itself. The BState is stored alone under the index's
// postings tree key without node id; finish as for DocLengths.
//
// A writer's changes wait in a list in the order they came, and go into the tree together, sorted
// by key (the last change of a pair wins): a leaf's run of keys is changed at one descent instead
// of one descent a key. That is at finish, or once the list holds kPendingChanges, or once its
// bytes pass their share of the memory budget of the statement running (pending_share: putting
// them in takes about three times what they hold, for the sort). Nothing reads a write store's
// tree (reads go through an index opened to read, after the writer's finish), so nothing but
// finish needs the list applied.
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

  const TrieTree& btree() const { return btree_; }
  std::size_t pending_changes() const { return pending_.size(); }

  // How many changes wait before they go into the tree (about 2.5 MiB of them).
  static constexpr std::size_t kPendingChanges = std::size_t{1} << 16;
  // The most bytes the waiting changes may hold under a statement whose budget is `limit`.
  static constexpr std::size_t pending_share(std::uint64_t limit) { return static_cast<std::size_t>(limit / 32); }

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
};

// The tree key of the pair (term, doc) after the prefix all pairs of an index share.
void posting_key_into(KeyBytes& out, KeySpan prefix, TermId term, DocId doc);

}  // namespace tolvane::idx
