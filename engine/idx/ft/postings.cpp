#include "engine/idx/ft/postings.h"

#include <utility>

#include "engine/key/index.h"

namespace tolvane::idx {

Result<Postings> Postings::open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                                std::uint32_t cache_size, TreeStoreMode mode) {
  kvs::Key state_key = TRY(key::index_btree_node_postings_key(*names, std::nullopt));
  auto [btree, store] = TRY(
      open_trie_tree(stores, tx, {key::TreeNodeKind::Postings, names}, state_key, default_order, cache_size, mode));
  return Postings(std::move(names), std::move(state_key), std::move(btree), std::move(store));
}

Result<void> Postings::update_posting(kvs::Transaction& tx, TermId term, DocId doc, std::uint64_t frequency) {
  return btree_.insert(tx, store_, TRY(key::index_term_doc_frequency_key(*names_, term, doc)), frequency);
}

Result<std::optional<std::uint64_t>> Postings::get_term_frequency(kvs::Transaction& tx, TermId term,
                                                                  DocId doc) const {
  return btree_.search(tx, store_, TRY(key::index_term_doc_frequency_key(*names_, term, doc)));
}

Result<std::optional<std::uint64_t>> Postings::remove_posting(kvs::Transaction& tx, TermId term, DocId doc) {
  return btree_.delete_key(tx, store_, TRY(key::index_term_doc_frequency_key(*names_, term, doc)));
}

Result<BTreeStatistics> Postings::statistics(kvs::Transaction& tx) const {
  return btree_.gather_statistics(tx, store_);
}

Result<void> Postings::finish(kvs::Transaction& tx) { return finish_trie_tree(tx, btree_, store_, state_key_); }

}  // namespace tolvane::idx
