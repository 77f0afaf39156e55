// Terms: the term dictionary of a full-text index. A B-tree over FSTKeys maps a term's bytes to
// its u64 id, one IndexTerms entry per id holds the term's bytes, and the id State (the same
// record as the document ids') is stored under the index's terms tree key without node id.
// Freed ids are reused smallest first. finish writes the changed nodes and, only when there were
// any, the raised generation with the free ids and the next id.
//
// A writer keeps the id of every term it resolved (found or added) until it is dropped, and
// forgets a term it removes: an index kept open across many documents (a statement, a rebuild)
// looks a term up in the tree once, not once for each document holding it.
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
  std::unordered_map<std::string, TermId, TextHash, std::equal_to<>> resolved_;
};

}  // namespace tolvane::idx
