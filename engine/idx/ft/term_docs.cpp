#include "engine/idx/ft/term_docs.h"

#include <algorithm>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/stored_id_set_edit.h"

namespace tolvane::idx {

Result<std::optional<DocIdBitmap>> TermDocs::stored_docs(kvs::Transaction& tx, TermId term) const {
  auto stored = TRY(tx.get(TRY(key::index_term_doc_list_key(*names_, term))));
  if (!stored) return std::nullopt;
  return TRY(DocIdBitmap::from_stored(*stored));
}

Result<std::optional<DocIdBitmap>> TermDocs::get_docs(kvs::Transaction& tx, TermId term) const {
  if (auto found = held_.find(term); found != held_.end()) {
    const Held& held = found->second;
    if (!held.docs) return TRY(DocIdBitmap::from_stored(held.stored));
    if (held.docs->is_empty()) return std::nullopt;
    return *held.docs;
  }
  return stored_docs(tx, term);
}

Result<TermDocs::Held*> TermDocs::held(kvs::Transaction& tx, TermId term) {
  if (auto found = held_.find(term); found != held_.end()) {
    Held& known = found->second;
    if (!known.met) {
      met_.push_back(term);
      known.met = true;
      known.again = true;
      kept_bytes_ -= std::min(kept_bytes_, known.counted);
      known.counted = held_cost(known);
      met_bytes_ += known.counted;
    }
    return &known;
  }
  if (met_.size() == met_.capacity()) met_.reserve(std::max<std::size_t>(64, 2 * met_.capacity()));
  Held held;
  held.met = true;
  auto stored = TRY(tx.get(TRY(key::index_term_doc_list_key(*names_, term))));
  if (stored && stored_set_editable(*stored)) {
    held.stored = std::move(*stored);
  } else {
    held.docs = stored ? TRY(DocIdBitmap::from_stored(*stored)) : DocIdBitmap();
    held.docs_bytes = stored ? stored->size() : 0;
  }
  Held& added = held_.emplace(term, std::move(held)).first->second;
  met_.push_back(term);  // room was made above
  added.counted = held_cost(added);
  met_bytes_ += added.counted;
  return &added;
}

Result<DocIdBitmap*> TermDocs::decoded(Held& held) {
  if (!held.docs) {
    held.docs = TRY(DocIdBitmap::from_stored(held.stored));
    held.docs_bytes = held.stored.size();
    held.stored = {};
  }
  return &*held.docs;
}

Result<void> TermDocs::count_change(kvs::Transaction& tx, Held& held) {
  const std::size_t cost = held_cost(held);
  met_bytes_ = met_bytes_ - std::min(met_bytes_, held.counted) + cost;
  held.counted = cost;
  // `held` may be let go here.
  if (cap_ && met_bytes_ > *cap_) TRY(write_out(tx));
  return {};
}

Result<void> TermDocs::set_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  Held& held = *TRY(this->held(tx, term));
  if (!held.docs) {
    const StoredSetEdit edit = stored_set_insert(held.stored, doc);
    if (edit != StoredSetEdit::Unfit) {
      if (edit == StoredSetEdit::Changed) held.changed = true;
      return count_change(tx, held);
    }
  }
  if (TRY(decoded(held))->insert(doc)) held.changed = true;
  return count_change(tx, held);
}

Result<std::uint64_t> TermDocs::remove_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  Held& held = *TRY(this->held(tx, term));
  if (!held.docs) {
    const StoredSetEdit edit = stored_set_remove(held.stored, doc);
    if (edit != StoredSetEdit::Unfit) {
      if (edit == StoredSetEdit::Changed) held.changed = true;
      // Edited bytes keep the layout the count is read from.
      const std::optional<std::uint64_t> left = stored_set_len(held.stored);
      if (!left) return fail(err::Unreachable{"TermDocs::remove_doc"});
      TRY(count_change(tx, held));
      return *left;
    }
  }
  DocIdBitmap& docs = *TRY(decoded(held));
  if (docs.remove(doc)) held.changed = true;
  const std::uint64_t left = docs.len();
  TRY(count_change(tx, held));
  return left;
}

Result<std::size_t> TermDocs::write_held(kvs::Transaction& tx, TermId term, Held& held) {
  const kvs::Key key = TRY(key::index_term_doc_list_key(*names_, term));
  const bool changed = held.changed;
  held.changed = false;
  if (!held.docs) {
    if (changed) TRY(tx.set(key, held.stored));
    return held.stored.size();
  }
  if (held.docs->is_empty()) {
    if (changed) TRY(tx.del(key));
    return 0;
  }
  if (!changed) return held.docs_bytes;
  std::vector<std::uint8_t> stored = held.docs->to_stored();
  TRY(tx.set(key, stored));
  held.docs_bytes = stored.size();
  // Held on as the bytes just written where the edits take them: smaller than the decoded set,
  // and what a write-out keeps.
  if (stored_set_editable(stored)) {
    held.stored = std::move(stored);
    held.docs.reset();
  }
  return held.docs_bytes;
}

Result<void> TermDocs::finish(kvs::Transaction& tx) {
  kept_bytes_ = 0;
  met_bytes_ = 0;
  met_.clear();
  kept_order_.clear();
  while (!held_.empty()) {
    auto entry = held_.extract(held_.begin());
    TRY(write_held(tx, entry.key(), entry.mapped()));
  }
  return {};
}

std::size_t TermDocs::held_cost(const Held& held) {
  // A map node with its link and its bucket (two, at the table's load), and a place in kept_order_
  // (or met_). A decoded set is taken for its stored size.
  constexpr std::size_t kPlace = sizeof(std::pair<const TermId, Held>) + 4 * sizeof(void*) + sizeof(TermId);
  return held.stored.capacity() + (held.docs ? held.docs_bytes : 0) + kPlace;
}

Result<void> TermDocs::write_out(kvs::Transaction& tx) {
  // Taken first: a failure below leaves the sets not yet written among the held, and finish (or
  // a later write-out) writes them.
  std::vector<TermId> met = std::move(met_);
  met_.clear();
  for (std::size_t i = 0; i < met.size(); ++i) {
    auto it = held_.find(met[i]);
    if (it == held_.end()) continue;
    Held& held = it->second;
    if (auto wrote = write_held(tx, it->first, held); !wrote) {
      met_.assign(met.begin() + static_cast<std::ptrdiff_t>(i), met.end());
      return fail(std::move(wrote).error());
    }
    held.met = false;
    met_bytes_ -= std::min(met_bytes_, held.counted);
    held.counted = 0;
    // A set is kept as its stored bytes, which the next edits take and which tell what it holds;
    // one still decoded (emptied, read unchanged, or of bytes the edits do not take) is let go.
    if (held.docs) {
      held_.erase(it);
      continue;
    }
    // A copy, not shrink_to_fit, which would swallow a refused allocation.
    if (held.stored.capacity() > held.stored.size()) held.stored = std::vector<std::uint8_t>(held.stored.begin(), held.stored.end());
    held.counted = held_cost(held);
    kept_bytes_ += held.counted;
    if (!held.queued) {
      kept_order_.push_back(it->first);
      held.queued = true;
    }
  }
  let_go(cap_.value_or(0));
  return {};
}

void TermDocs::let_go(std::size_t keep_bytes) {
  // Each pass over a kept set either lets it go or spends its second chance: at most two passes
  // over each set kept, in all, for each time it was met.
  while (kept_bytes_ > keep_bytes && !kept_order_.empty()) {
    const TermId term = kept_order_.front();
    kept_order_.pop_front();
    auto it = held_.find(term);
    if (it == held_.end()) continue;
    Held& held = it->second;
    if (held.met) {
      // Met since: kept again (and queued again) by the next write-out.
      held.queued = false;
      continue;
    }
    if (held.again) {
      held.again = false;
      kept_order_.push_back(term);
      continue;
    }
    kept_bytes_ -= std::min(kept_bytes_, held.counted);
    held_.erase(it);
  }
}

}  // namespace tolvane::idx
