#include "engine/idx/ft/term_docs.h"

namespace tolvane::idx {

Result<std::optional<DocIdBitmap>> TermDocs::get_docs(kvs::Transaction& tx, TermId term) const {
  auto stored = TRY(tx.get(TRY(key::index_term_doc_list_key(*names_, term))));
  if (!stored) return std::nullopt;
  return TRY(DocIdBitmap::from_stored(*stored));
}

Result<void> TermDocs::set_doc(kvs::Transaction& tx, TermId term, DocId doc) const {
  DocIdBitmap docs = TRY(get_docs(tx, term)).value_or(DocIdBitmap());
  if (!docs.insert(doc)) return {};
  return tx.set(TRY(key::index_term_doc_list_key(*names_, term)), docs.to_stored());
}

Result<std::uint64_t> TermDocs::remove_doc(kvs::Transaction& tx, TermId term, DocId doc) const {
  auto docs = TRY(get_docs(tx, term));
  if (!docs) return 0;
  if (!docs->remove(doc)) return docs->len();
  const kvs::Key key = TRY(key::index_term_doc_list_key(*names_, term));
  if (docs->is_empty()) {
    TRY(tx.del(key));
    return 0;
  }
  TRY(tx.set(key, docs->to_stored()));
  return docs->len();
}

}  // namespace tolvane::idx
