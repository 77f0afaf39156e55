#include "engine/idx/ft/term_docs.h"

#include <utility>

namespace tolvane::idx {

Result<std::optional<DocIdBitmap>> TermDocs::stored_docs(kvs::Transaction& tx, TermId term) const {
  auto stored = TRY(tx.get(TRY(key::index_term_doc_list_key(*names_, term))));
  if (!stored) return std::nullopt;
  return TRY(DocIdBitmap::from_stored(*stored));
}

Result<std::optional<DocIdBitmap>> TermDocs::get_docs(kvs::Transaction& tx, TermId term) const {
  if (auto held = changed_.find(term); held != changed_.end()) {
    if (held->second.is_empty()) return std::nullopt;
    return held->second;
  }
  return stored_docs(tx, term);
}

Result<void> TermDocs::set_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  if (auto held = changed_.find(term); held != changed_.end()) {
    held->second.insert(doc);
    return {};
  }
  DocIdBitmap docs = TRY(stored_docs(tx, term)).value_or(DocIdBitmap());
  if (!docs.insert(doc)) return {};
  changed_.emplace(term, std::move(docs));
  return {};
}

Result<std::uint64_t> TermDocs::remove_doc(kvs::Transaction& tx, TermId term, DocId doc) {
  if (auto held = changed_.find(term); held != changed_.end()) {
    held->second.remove(doc);
    return held->second.len();
  }
  auto docs = TRY(stored_docs(tx, term));
  if (!docs) return 0;
  if (!docs->remove(doc)) return docs->len();
  const std::uint64_t left = docs->len();
  changed_.emplace(term, std::move(*docs));
  return left;
}

Result<void> TermDocs::finish(kvs::Transaction& tx) {
  while (!changed_.empty()) {
    auto entry = changed_.extract(changed_.begin());
    const kvs::Key key = TRY(key::index_term_doc_list_key(*names_, entry.key()));
    if (entry.mapped().is_empty()) {
      TRY(tx.del(key));
    } else {
      TRY(tx.set(key, entry.mapped().to_stored()));
    }
  }
  return {};
}

}  // namespace tolvane::idx
