#include "engine/idx/ft/postings.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/key/index.h"
#include "engine/rt/memory_account.h"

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
  // Under a budget the list takes its whole share, its room doubling up to that and no further:
  // each time it goes in, the sorted run walks every leaf it touches, which for a statement of
  // many records is most of the tree, so the fewer runs the better (a leaf decoded costs what some
  // three hundred waiting changes hold). Without a budget it holds kPendingChanges.
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  const std::size_t most = account != nullptr
                               ? std::max<std::size_t>(pending_share(account->limit()) / sizeof(Change), 1)
                               : kPendingChanges;
  if (pending_.size() == pending_.capacity() && pending_.capacity() < most) {
    pending_.reserve(std::min(most, std::max<std::size_t>(2 * pending_.capacity(), 64)));
  }
  change.order = pending_.size();
  pending_.push_back(change);
  if (pending_.size() >= most) TRY(apply_pending(tx));
  return {};
}

// Term ids are handed out densely from zero, so the changes go first into one bucket a term,
// counted and placed in two passes in the order they came; only a bucket whose documents do not
// already ascend (records met out of id order) is sorted on its own. Ids spread wider than the
// list take one comparison sort. Of the changes to one pair the last one comes last either way.
// (Both roads allocate before the list changes, and neither may quietly do without: a refused
// allocation must fail the write, not pass unseen, as a stable sort's buffer would.)
void Postings::sort_pending() {
  const auto by_pair = [](const Change& a, const Change& b) {
    if (a.term != b.term) return a.term < b.term;
    if (a.doc != b.doc) return a.doc < b.doc;
    return a.order < b.order;
  };
  const auto [low, high] = std::minmax_element(pending_.begin(), pending_.end(),
                                               [](const Change& a, const Change& b) { return a.term < b.term; });
  const std::uint64_t lowest = low->term;
  const std::uint64_t span = high->term - lowest;
  if (span > 2 * pending_.size() + 1024) {
    std::sort(pending_.begin(), pending_.end(), by_pair);
    return;
  }
  std::vector<std::size_t> ends(static_cast<std::size_t>(span) + 2, 0);
  for (const Change& c : pending_) ++ends[static_cast<std::size_t>(c.term - lowest) + 1];
  for (std::size_t t = 1; t < ends.size(); ++t) ends[t] += ends[t - 1];
  std::vector<Change> placed(pending_.size());
  // Each bucket's counter starts at its first place and ends at the next bucket's.
  for (const Change& c : pending_) placed[ends[static_cast<std::size_t>(c.term - lowest)]++] = c;
  std::size_t begin = 0;
  for (std::size_t t = 0; t <= span; ++t) {
    const auto first = placed.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = placed.begin() + static_cast<std::ptrdiff_t>(ends[t]);
    if (!std::is_sorted(first, last, [](const Change& a, const Change& b) { return a.doc < b.doc; })) {
      std::sort(first, last, by_pair);
    }
    begin = ends[t];
  }
  pending_.swap(placed);
}

Result<void> Postings::apply_pending(kvs::Transaction& tx) {
  if (pending_.empty()) return {};
  sort_pending();
  // What the store's changed nodes hold is what the statement's account grew by since the list was
  // sorted, or since the store's last write-out.
  const rt::MemoryAccount* account = rt::MemoryAccount::current();
  const std::int64_t share = account != nullptr ? static_cast<std::int64_t>(store_share(account->limit())) : 0;
  std::int64_t since = account != nullptr ? account->held() : 0;
  std::size_t at = 0;
  bool crowded = false;
  const NextKeyChange next = [&](KeyChange& change) -> Result<bool> {
    if (at == pending_.size()) return false;
    if (account != nullptr && account->held() - since > share) {
      crowded = true;
      return false;
    }
    while (at + 1 < pending_.size() && pending_[at + 1].term == pending_[at].term &&
           pending_[at + 1].doc == pending_[at].doc) {
      ++at;
    }
    const Change& last = pending_[at++];
    posting_key_into(change.key, key_prefix_, last.term, last.doc);
    change.payload = last.frequency;
    return true;
  };
  for (;;) {
    TRY(btree_.apply_sorted(tx, store_, next));
    if (!crowded) break;
    // The tree stands whole between two applies: its changed nodes go into the transaction, and the
    // rest of the list goes in from a store that holds nothing.
    crowded = false;
    if (TRY(store_.write_out(tx, btree_.state().generation + 1))) wrote_out_ = true;
    ++store_write_outs_;
    since = account->held();
  }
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

Result<void> Postings::write_out(kvs::Transaction& tx) {
  // The waiting list stays: put in before it is full, its sorted run would still take a leaf of
  // every term it touches, for fewer changes.
  TRY(write_out_trie_tree(tx, btree_, store_, state_key_, wrote_out_));
  wrote_out_ = false;
  return {};
}

Result<void> Postings::finish(kvs::Transaction& tx) {
  TRY(apply_pending(tx));
  TRY(finish_trie_tree(tx, btree_, store_, state_key_, wrote_out_));
  wrote_out_ = false;
  return {};
}

}  // namespace tolvane::idx
