#include "engine/idx/ft/term_docs.h"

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
  if (auto found = held_.find(term); found != held_.end()) return &found->second;
  Held held;
  auto stored = TRY(tx.get(TRY(key::index_term_doc_list_key(*names_, term))));
  if (stored && stored_set_editable(*stored)) {
    held.stored = std::move(*stored);
  } else {
    held.docs = stored ? TRY(DocIdBitmap::from_stored(*stored)) : DocIdBitmap();
    held.docs_bytes = stored ? stored->size() : 0;
  }
  return &held_.emplace(term, std::move(held)).first->second;
}

Result<DocIdBitmap*> TermDocs::decoded(Held& held) {
  if (!held.docs) {
    held.docs = TRY(DocIdBitmap::from_stored(held.stored));
    held.docs_bytes = held.stored.size();
    held.stored = {};
  }
  return &*held.docs;
}

Result<void> TermDocs::set_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  Held& held = *TRY(this->held(tx, term));
  if (!held.docs) {
    const StoredSetEdit edit = stored_set_insert(held.stored, doc);
    if (edit != StoredSetEdit::Unfit) {
      if (edit == StoredSetEdit::Changed) held.changed = true;
      return {};
    }
  }
  if (TRY(decoded(held))->insert(doc)) held.changed = true;
  return {};
}

Result<std::uint64_t> TermDocs::remove_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  Held& held = *TRY(this->held(tx, term));
  if (!held.docs) {
    const StoredSetEdit edit = stored_set_remove(held.stored, doc);
    if (edit != StoredSetEdit::Unfit) {
      if (edit == StoredSetEdit::Changed) held.changed = true;
      // Edited bytes keep the layout the count is read from.
      if (auto left = stored_set_len(held.stored)) return *left;
      return fail(err::Unreachable{"TermDocs::remove_doc"});
    }
  }
  DocIdBitmap& docs = *TRY(decoded(held));
  if (docs.remove(doc)) held.changed = true;
  return docs.len();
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
  const std::vector<std::uint8_t> stored = held.docs->to_stored();
  TRY(tx.set(key, stored));
  held.docs_bytes = stored.size();
  return stored.size();
}

Result<void> TermDocs::finish(kvs::Transaction& tx) {
  kept_bytes_ = 0;
  while (!held_.empty()) {
    auto entry = held_.extract(held_.begin());
    TRY(write_held(tx, entry.key(), entry.mapped()));
  }
  return {};
}

Result<void> TermDocs::write_out(kvs::Transaction& tx, std::size_t keep_bytes) {
  kept_bytes_ = 0;
  for (auto it = held_.begin(); it != held_.end();) {
    const std::size_t bytes = TRY(write_held(tx, it->first, it->second));
    if (kept_bytes_ + bytes <= keep_bytes) {
      kept_bytes_ += bytes;
      ++it;
    } else {
      it = held_.erase(it);
    }
  }
  return {};
}

}  // namespace tolvane::idx
