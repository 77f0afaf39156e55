/*
 * Stores one length per document id in a B-tree, and supplies the open and finish steps that a
 * tree with its state alone under a key needs. A DocLengths holds the tree (root, order,
 * generation) beside the store of its nodes, and each lookup or change passes through both.
 * Opening reads the state first, because the store is asked for at that state's generation.
 * Changes are complete in the transaction only after finish or write_out, which also move the tree
 * to the next generation.
 */
#include "engine/idx/ft/doc_lengths.h"

#include <utility>

#include "engine/key/index.h"

namespace tolvane::idx {

// Big-endian, so that byte-wise key order is numeric id order.
KeyBytes doc_length_key(DocId id) {
  KeyBytes out(8);
  // Filled from the last byte back: id 258 gives out[7] = 2, out[6] = 1 and zeros before them.
  for (int i = 7; i >= 0; --i, id >>= 8) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id & 0xFF);
  return out;
}

Result<std::pair<TrieTree, TrieStore>> open_trie_tree(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                                      key::TreeNodeProvider provider, kvs::KeyRef state_key,
                                                      std::uint32_t default_order, std::uint32_t cache_size,
                                                      TreeStoreMode mode) {
  auto stored = TRY(tx.get(state_key));
  // Nothing is written for a fresh state here: a tree opened and left unchanged stores no state.
  const BState state = stored ? TRY(BState::try_from_val(*stored)) : TRY(BState::fresh(default_order));
  TrieTree btree = TRY(TrieTree::from_state(state));
  TrieStore store = stores.tree_store<TrieTree::Node>(std::move(provider), state.generation, cache_size, mode, tx);
  return std::pair<TrieTree, TrieStore>(std::move(btree), std::move(store));
}

Result<void> finish_trie_tree(kvs::Transaction& tx, TrieTree& btree, TrieStore& store, kvs::KeyRef state_key,
                              bool wrote_out) {
  // The store's finish stands first so that it runs even when wrote_out is true; wrote_out then
  // forces the new state although this last call found nothing to write.
  if (!TRY(store.finish(tx)) && !wrote_out) return {};
  BState raised = btree.state();
  ++raised.generation;
  // Rebuilt from the raised state, so the tree in memory agrees with the one stored.
  btree = TRY(TrieTree::from_state(raised));
  TRY(tx.set(state_key, TRY(raised.try_to_val())));
  return {};
}

Result<void> write_out_trie_tree(kvs::Transaction& tx, TrieTree& btree, TrieStore& store, kvs::KeyRef state_key,
                                 bool wrote_out) {
  BState raised = btree.state();
  // Raised before the store writes, since the store needs the number it goes on at. If nothing was
  // written the copy is dropped and the tree keeps its generation.
  ++raised.generation;
  if (!TRY(store.write_out(tx, raised.generation)) && !wrote_out) return {};
  btree = TRY(TrieTree::from_state(raised));
  TRY(tx.set(state_key, TRY(raised.try_to_val())));
  return {};
}

Result<DocLengths> DocLengths::open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                    std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                                    std::uint32_t cache_size, TreeStoreMode mode) {
  // Built before names is moved into the node provider below.
  kvs::Key state_key = TRY(key::index_btree_node_doc_lengths_key(*names, std::nullopt));
  auto [btree, store] = TRY(open_trie_tree(stores, tx, {key::TreeNodeKind::DocLengths, std::move(names)}, state_key,
                                           default_order, cache_size, mode));
  return DocLengths(std::move(state_key), std::move(btree), std::move(store));
}

Result<std::optional<std::uint64_t>> DocLengths::get_doc_length(kvs::Transaction& tx, DocId id) const {
  return btree_.search(tx, store_, doc_length_key(id));
}

// The lookup for a caller about to change the tree: index_document takes the old length here
// before set_doc_length stores the new one.
Result<std::optional<std::uint64_t>> DocLengths::get_doc_length_mut(kvs::Transaction& tx, DocId id) {
  return btree_.search_mut(tx, store_, doc_length_key(id));
}

Result<void> DocLengths::set_doc_length(kvs::Transaction& tx, DocId id, std::uint64_t length) {
  return btree_.insert(tx, store_, doc_length_key(id), length);
}

// Hands back the removed length so that the caller can take it off the index's total; without an
// entry there is nothing to subtract.
Result<std::optional<std::uint64_t>> DocLengths::remove_doc_length(kvs::Transaction& tx, DocId id) {
  return btree_.delete_key(tx, store_, doc_length_key(id));
}

Result<BTreeStatistics> DocLengths::statistics(kvs::Transaction& tx) const {
  return btree_.gather_statistics(tx, store_);
}

Result<void> DocLengths::finish(kvs::Transaction& tx) { return finish_trie_tree(tx, btree_, store_, state_key_); }

Result<void> DocLengths::write_out(kvs::Transaction& tx) {
  return write_out_trie_tree(tx, btree_, store_, state_key_);
}

}  // namespace tolvane::idx
