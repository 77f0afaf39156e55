// Postings: the frequency of every (term, document) pair of a full-text index, in a B-tree whose
// key is the pair's whole "!bf" storage key (so one term's pairs lie together, by document id);
// no value is ever stored under that key itself. The BState is stored alone under the index's
// postings tree key without node id; finish as for DocLengths.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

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
  Result<std::optional<std::uint64_t>> remove_posting(kvs::Transaction& tx, TermId term, DocId doc);
  Result<BTreeStatistics> statistics(kvs::Transaction& tx) const;
  Result<void> finish(kvs::Transaction& tx);

  const TrieTree& btree() const { return btree_; }

 private:
  Postings(std::shared_ptr<const key::IndexKeyNames> names, kvs::Key state_key, TrieTree btree, TrieStore store)
      : names_(std::move(names)), state_key_(std::move(state_key)), btree_(std::move(btree)),
        store_(std::move(store)) {}

  std::shared_ptr<const key::IndexKeyNames> names_;
  kvs::Key state_key_;
  TrieTree btree_;
  TrieStore store_;
};

}  // namespace tolvane::idx
