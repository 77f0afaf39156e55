#include "engine/idx/ft/term_docs.h"

#include <utility>

namespace tolvane::idx {

Result<std::optional<DocIdBitmap>> TermDocs::stored_docs(kvs::Transaction& tx, TermId term) const {
  auto stored = TRY(tx.get(TRY(key::index_term_doc_list_key(*names_, term))));
  if (!stored) return std::nullopt;
  return TRY(DocIdBitmap::from_stored(*stored));
}

Result<std::optional<DocIdBitmap>> TermDocs::get_docs(kvs::Transaction& tx, TermId term) const {
  if (auto held = held_.find(term); held != held_.end()) {
    if (held->second.docs.is_empty()) return std::nullopt;
    return held->second.docs;
  }
  return stored_docs(tx, term);
}

Result<void> TermDocs::set_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  if (auto held = held_.find(term); held != held_.end()) {
    if (held->second.docs.insert(doc)) held->second.changed = true;
    return {};
  }
  DocIdBitmap docs = TRY(stored_docs(tx, term)).value_or(DocIdBitmap());
  const bool changed = docs.insert(doc);
  held_.emplace(term, Held{std::move(docs), changed});
  return {};
}

Result<std::uint64_t> TermDocs::remove_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  if (auto held = held_.find(term); held != held_.end()) {
    if (held->second.docs.remove(doc)) held->second.changed = true;
    return held->second.docs.len();
  }
  DocIdBitmap docs = TRY(stored_docs(tx, term)).value_or(DocIdBitmap());
  const bool changed = docs.remove(doc);
  const std::uint64_t left = docs.len();
  held_.emplace(term, Held{std::move(docs), changed});
  return left;
}

Result<void> TermDocs::finish(kvs::Transaction& tx) {
  while (!held_.empty()) {
    auto entry = held_.extract(held_.begin());
    if (!entry.mapped().changed) continue;
    const kvs::Key key = TRY(key::index_term_doc_list_key(*names_, entry.key()));
    if (entry.mapped().docs.is_empty()) {
      TRY(tx.del(key));
    } else {
      TRY(tx.set(key, entry.mapped().docs.to_stored()));
    }
  }
  return {};
}

}  // namespace tolvane::idx
