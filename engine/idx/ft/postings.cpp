#include "engine/idx/ft/postings.h"

#include <algorithm>
#include <utility>

#include "engine/key/index.h"

namespace tolvane::idx {

void posting_key_into(KeyBytes& out, KeySpan prefix, TermId term, DocId doc) {
  out.resize(prefix.size() + 16);
  std::copy(prefix.begin(), prefix.end(), out.begin());
  for (int i = 0; i < 8; ++i) {
    out[prefix.size() + 7 - i] = static_cast<std::uint8_t>(term >> (8 * i));
    out[prefix.size() + 15 - i] = static_cast<std::uint8_t>(doc >> (8 * i));
  }
}

Result<Postings> Postings::open(IndexStoreRegistry& stores, kvs::Transaction& tx,
                                std::shared_ptr<const key::IndexKeyNames> names, std::uint32_t default_order,
                                std::uint32_t cache_size, TreeStoreMode mode) {
  kvs::Key state_key = TRY(key::index_btree_node_postings_key(*names, std::nullopt));
  auto [btree, store] = TRY(
      open_trie_tree(stores, tx, {key::TreeNodeKind::Postings, names}, state_key, default_order, cache_size, mode));
  // The key of the pair (0, 0) ends in the two ids' sixteen zero bytes.
  KeyBytes prefix = TRY(key::index_term_doc_frequency_key(*names, 0, 0));
  prefix.resize(prefix.size() - 16);
  return Postings(std::move(names), std::move(state_key), std::move(prefix), std::move(btree), std::move(store));
}

Result<void> Postings::hold(kvs::Transaction& tx, Change change) {
  change.order = pending_.size();
  pending_.push_back(change);
  if (pending_.size() >= kPendingChanges) TRY(apply_pending(tx));
  return {};
}

Result<void> Postings::apply_pending(kvs::Transaction& tx) {
  if (pending_.empty()) return {};
  // Of the changes to one pair the last one comes last. (A stable sort would take a buffer that
  // it may quietly do without: a refused allocation must fail the write, not pass unseen.)
  std::sort(pending_.begin(), pending_.end(), [](const Change& a, const Change& b) {
    if (a.term != b.term) return a.term < b.term;
    if (a.doc != b.doc) return a.doc < b.doc;
    return a.order < b.order;
  });
  std::size_t at = 0;
  const NextKeyChange next = [&](KeyChange& change) -> Result<bool> {
    if (at == pending_.size()) return false;
    while (at + 1 < pending_.size() && pending_[at + 1].term == pending_[at].term &&
           pending_[at + 1].doc == pending_[at].doc) {
      ++at;
    }
    const Change& last = pending_[at++];
    posting_key_into(change.key, key_prefix_, last.term, last.doc);
    change.payload = last.frequency;
    return true;
  };
  TRY(btree_.apply_sorted(tx, store_, next));
  pending_.clear();
  return {};
}

Result<void> Postings::update_posting(kvs::Transaction& tx, TermId term, DocId doc, std::uint64_t frequency) {
  return hold(tx, Change{term, doc, frequency});
}

Result<std::optional<std::uint64_t>> Postings::get_term_frequency(kvs::Transaction& tx, TermId term,
                                                                  DocId doc) const {
  KeyBytes key;
  posting_key_into(key, key_prefix_, term, doc);
  return btree_.search(tx, store_, key);
}

Result<void> Postings::remove_posting(kvs::Transaction& tx, TermId term, DocId doc) {
  return hold(tx, Change{term, doc, std::nullopt});
}

Result<BTreeStatistics> Postings::statistics(kvs::Transaction& tx) const {
  return btree_.gather_statistics(tx, store_);
}

Result<void> Postings::finish(kvs::Transaction& tx) {
  TRY(apply_pending(tx));
  return finish_trie_tree(tx, btree_, store_, state_key_);
}

}  // namespace tolvane::idx
