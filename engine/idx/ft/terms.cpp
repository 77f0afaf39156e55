/*
 * Maps term texts to numeric ids through a tree, and ids back to texts through one stored entry
 * each; adding or removing a term changes both sides and the id allocator together. Ids already
 * resolved are answered from memory before the tree is asked, so a removal must drop them there
 * too. Changed tree nodes wait in the store until finish or write_out, which also save the state
 * under a raised generation.
 */
#include "engine/idx/ft/terms.h"

#include <algorithm>
#include <utility>

#include "engine/key/index.h"

namespace tolvane::idx {

namespace {

Result<kvs::Key> terms_key_of(const key::IndexKeyNames& n, TermId id) {
  return key::IndexTerms{n.ns, n.db, n.tb, n.ix, id}.encode();
}

KeyBytes terms_bytes_of(std::string_view term) { return KeyBytes(term.begin(), term.end()); }

}  // namespace

Result<Terms> Terms::open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                          std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                          std::uint32_t cache_size, TreeStoreMode mode) {
  kvs::Key state_key = TRY(key::index_btree_node_terms_key(*names, std::nullopt));
  auto stored = TRY(tx.get(state_key));
  // The default order counts only for an index with no stored state; an existing one keeps its
  // own.
  docids::State state = stored ? TRY(docids::State::try_from_val(*stored)) : TRY(docids::State::fresh(default_order));
  FstTree btree = TRY(FstTree::from_state(state.btree));
  FstStore store =
      stores.tree_store<FstTree::Node>({key::TreeNodeKind::Terms, names}, state.btree.generation, cache_size,
                                       mode, tx);
  return Terms(std::move(names), std::move(state_key), std::move(state), std::move(btree), std::move(store));
}

// An estimate, which must give the same figure when a term is added and when it is dropped. With
// 8-byte pointers and 32-byte strings, a 5-byte term costs 64 and a 20-byte one 64+21=85.
std::size_t Terms::resolved_cost(std::string_view term) {
  // The node (text, id, link, hash) and its bucket, and the text's own room past the inline one.
  constexpr std::size_t kNode = sizeof(std::string) + sizeof(TermId) + 3 * sizeof(void*);
  return kNode + (term.size() >= sizeof(std::string) / 2 ? term.size() + 1 : 0);
}

void Terms::remember(std::string_view term, TermId id) {
  const std::size_t cost = resolved_cost(term);
  if (resolved_cap_ > 0 && resolved_bytes_ + cost > resolved_cap_) {
    // All at once: a cache of its cap's size costs one clear, each term found again one lookup.
    resolved_ = {};
    resolved_bytes_ = 0;
  }
  // Both calls come after a failed lookup, so this adds a new entry and its cost is counted once.
  resolved_.emplace(std::string(term), id);
  resolved_bytes_ += cost;
}

Result<TermId> Terms::resolve_term_id(kvs::Transaction& tx, std::string_view term) {
  if (auto known = resolved_.find(term); known != resolved_.end()) return known->second;
  const KeyBytes key = terms_bytes_of(term);
  if (auto found = TRY(btree_.search_mut(tx, store_, key))) {
    remember(term, *found);
    return *found;
  }
  const TermId id = state_.allocate_id();
  TRY(tx.set(TRY(terms_key_of(*names_, id)), key));
  TRY(btree_.insert(tx, store_, key, id));
  // Remembered last, so a failed write leaves no id in memory for a term that was not stored.
  remember(term, id);
  return id;
}

Result<std::optional<TermId>> Terms::get_term_id(kvs::Transaction& tx, std::string_view term) const {
  return btree_.search(tx, store_, terms_bytes_of(term));
}

Result<void> Terms::remove_term_id(kvs::Transaction& tx, TermId id) {
  const kvs::Key key = TRY(terms_key_of(*names_, id));
  auto term = TRY(tx.get(key));
  if (!term) return {};
  const std::string_view text(reinterpret_cast<const char*>(term->data()), term->size());
  // `text` views the bytes of `term`, so this must come before they are moved into the tree's
  // delete.
  if (auto known = resolved_.find(text); known != resolved_.end()) {
    resolved_bytes_ -= std::min(resolved_bytes_, resolved_cost(text));
    resolved_.erase(known);
  }
  (void)TRY(btree_.delete_key(tx, store_, std::move(*term)));
  TRY(tx.del(key));
  state_.free_id(id);
  return {};
}

Result<BTreeStatistics> Terms::statistics(kvs::Transaction& tx) const { return btree_.gather_statistics(tx, store_); }

Result<void> Terms::finish(kvs::Transaction& tx) {
  // Without changed nodes there is no state to save either, as taking or freeing an id comes with
  // a change of the tree.
  if (!TRY(store_.finish(tx))) return {};
  BState raised = btree_.state();
  ++raised.generation;
  btree_ = TRY(FstTree::from_state(raised));
  state_.btree = raised;
  TRY(tx.set(state_key_, state_.to_val()));
  // Must follow to_val, which saves the free ids; write_out keeps them for the terms still to
  // come.
  state_.available_ids.reset();
  return {};
}

Result<void> Terms::write_out(kvs::Transaction& tx) {
  BState raised = btree_.state();
  ++raised.generation;
  // The store needs the new generation while it writes, so it is raised first and dropped if
  // nothing was written.
  if (!TRY(store_.write_out(tx, raised.generation))) return {};
  btree_ = TRY(FstTree::from_state(raised));
  state_.btree = raised;
  TRY(tx.set(state_key_, state_.to_val()));
  return {};
}

}  // namespace tolvane::idx
