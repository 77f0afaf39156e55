/*
 * Gives documents numeric ids and maps both ways: a tree leads from document key to id, and a
 * separate entry per id leads back to the key. Resolving a new key and removing one change both
 * sides together. The id allocator and tree state change in memory and are stored by finish or
 * write_out, so one of these must follow the changes in the same transaction.
 */
#include "engine/idx/docids/doc_ids.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/key/index.h"

namespace tolvane::idx {

namespace {

Result<kvs::Key> doc_ids_key_of(const key::IndexKeyNames& n, DocId id) {
  return key::IndexDocKeys{n.ns, n.db, n.tb, n.ix, id}.encode();
}

}  // namespace

Result<DocIds> DocIds::open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                            std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                            std::uint32_t cache_size, TreeStoreMode mode) {
  kvs::Key state_key = TRY(key::index_btree_node_key(*names, std::nullopt));
  auto stored = TRY(tx.get(state_key));
  // A stored state wins; default_order matters just for an index that has none yet. The state sits
  // under the node key built without a node id.
  docids::State state = stored ? TRY(docids::State::try_from_val(*stored)) : TRY(docids::State::fresh(default_order));
  TrieTree btree = TRY(TrieTree::from_state(state.btree));
  TrieStore store = stores.tree_store<TrieTree::Node>({key::TreeNodeKind::DocIds, names}, state.btree.generation,
                                                      cache_size, mode, tx);
  return DocIds(std::move(names), std::move(state_key), std::move(state), std::move(btree), std::move(store));
}

Result<Resolved> DocIds::resolve_doc_id(kvs::Transaction& tx, KeySpan doc_key) {
  // A known key returns its existing id with false; true tells the caller that the id was
  // allocated by this call.
  if (auto found = TRY(btree_.search_mut(tx, store_, doc_key))) return Resolved{*found, false};
  const DocId id = state_.allocate_id();
  TRY(tx.set(TRY(doc_ids_key_of(*names_, id)), doc_key));
  TRY(btree_.insert(tx, store_, KeyBytes(doc_key.begin(), doc_key.end()), id));
  return Resolved{id, true};
}

Result<std::optional<DocId>> DocIds::get_doc_id(kvs::Transaction& tx, KeySpan doc_key) const {
  return btree_.search(tx, store_, doc_key);
}

Result<std::optional<kvs::Val>> DocIds::get_doc_key(kvs::Transaction& tx, DocId id) const {
  return tx.get(TRY(doc_ids_key_of(*names_, id)));
}

Result<void> DocIds::get_doc_keys(kvs::Transaction& tx, std::span<const DocId> ids, kvs::ValueVisitor each) const {
  if (ids.empty()) return {};
  // The id is the key's last field, eight bytes big-endian: the index's head is written once.
  const kvs::Key first = TRY(doc_ids_key_of(*names_, ids.front()));
  const std::size_t head = first.size() - sizeof(DocId);
  std::vector<kvs::Key> keys;
  keys.reserve(ids.size());
  for (const DocId id : ids) {
    kvs::Key& key = keys.emplace_back(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(head));
    // Appends the highest byte first, so id 258 ends the key with six zero bytes, then 1 and 2.
    // This must match the layout doc_ids_key_of produces.
    for (int shift = 56; shift >= 0; shift -= 8) key.push_back(static_cast<std::uint8_t>(id >> shift));
  }
  return tx.get_many(keys, each);
}

Result<std::optional<DocId>> DocIds::remove_doc(kvs::Transaction& tx, KeySpan doc_key) {
  // The tree goes first because it yields the id needed to delete the reverse entry. The id is
  // given back after both deletions succeed.
  auto removed = TRY(btree_.delete_key(tx, store_, KeyBytes(doc_key.begin(), doc_key.end())));
  if (!removed) return std::nullopt;
  TRY(tx.del(TRY(doc_ids_key_of(*names_, *removed))));
  state_.free_id(*removed);
  return removed;
}

Result<BTreeStatistics> DocIds::statistics(kvs::Transaction& tx) const { return btree_.gather_statistics(tx, store_); }

Result<void> DocIds::finish(kvs::Transaction& tx) {
  if (!TRY(store_.finish(tx))) return {};
  BState raised = btree_.state();
  ++raised.generation;
  btree_ = TRY(TrieTree::from_state(raised));
  // The new generation must be in state_ before to_val runs. The available ids are dropped
  // afterwards, so the saved value is made while they are still there.
  state_.btree = raised;
  TRY(tx.set(state_key_, state_.to_val()));
  state_.available_ids.reset();
  return {};
}

Result<void> DocIds::write_out(kvs::Transaction& tx) {
  BState raised = btree_.state();
  ++raised.generation;
  // Unlike finish, the store is given the raised generation, and available_ids stays in memory.
  if (!TRY(store_.write_out(tx, raised.generation))) return {};
  btree_ = TRY(TrieTree::from_state(raised));
  state_.btree = raised;
  TRY(tx.set(state_key_, state_.to_val()));
  return {};
}

}  // namespace tolvane::idx
