// Terms: the term dictionary of a full-text index. A B-tree over FSTKeys maps a term's bytes to
// its u64 id, one IndexTerms entry per id holds the term's bytes, and the id State (the same
// record as the document ids') is stored under the index's terms tree key without node id.
// Freed ids are reused smallest first. finish writes the changed nodes and, only when there were
// any, the raised generation with the free ids and the next id.
//
// A writer keeps the ids of the terms it resolved (found or added), and forgets a term it removes:
// an index kept open across many documents (a statement, a rebuild) looks a term up in the tree
// once, not once for each document holding it. What they hold is bounded by a cap its owner sets:
// once past it they are let go together and the tree answers again, so texts that bring new words
// with every document hold no more than the cap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/err/result.h"
#include "engine/idx/docids/state.h"
#include "engine/idx/ft/postings.h"

namespace tolvane::idx {

using FstTree = BTree<FSTKeys>;
using FstStore = FstTree::Store;

class Terms {
 public:
  static Result<Terms> open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                            std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                            std::uint32_t cache_size, TreeStoreMode mode);

  Result<TermId> resolve_term_id(kvs::Transaction& tx, std::string_view term);
  Result<std::optional<TermId>> get_term_id(kvs::Transaction& tx, std::string_view term) const;
  Result<void> remove_term_id(kvs::Transaction& tx, TermId id);
  Result<BTreeStatistics> statistics(kvs::Transaction& tx) const;
  Result<void> finish(kvs::Transaction& tx);
  // finish in the middle of a write, as DocIds::write_out; the resolved ids stay known.
  Result<void> write_out(kvs::Transaction& tx);
  // The most bytes the resolved ids may hold (0, the default: no bound), and what they hold.
  void set_resolved_cap(std::size_t bytes) { resolved_cap_ = bytes; }
  std::size_t resolved_bytes() const { return resolved_bytes_; }
  std::size_t resolved_count() const { return resolved_.size(); }

  const FstTree& btree() const { return btree_; }
  const docids::State& state() const { return state_; }

 private:
  Terms(std::shared_ptr<const key::IndexKeyNames> names, kvs::Key state_key, docids::State state, FstTree btree,
        FstStore store)
      : names_(std::move(names)), state_key_(std::move(state_key)), state_(std::move(state)),
        btree_(std::move(btree)), store_(std::move(store)) {}

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::shared_ptr<const key::IndexKeyNames> names_;
  kvs::Key state_key_;
  docids::State state_;  // its btree part is kept in btree_ between open and finish
  FstTree btree_;
  FstStore store_;
  // Keeps `id` as the id of `term`, letting go of all those kept first when they hold their cap.
  void remember(std::string_view term, TermId id);
  static std::size_t resolved_cost(std::string_view term);

  std::unordered_map<std::string, TermId, TextHash, std::equal_to<>> resolved_;
  std::size_t resolved_bytes_ = 0;
  std::size_t resolved_cap_ = 0;
};

}  // namespace tolvane::idx
