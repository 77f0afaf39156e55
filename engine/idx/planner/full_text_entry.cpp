/*
 * Resolves the search text of one MATCHES access into an entry and tests documents against it. The
 * terms are extracted first, then their documents are read under the transaction's lock, and the
 * scorer is built over that same shared set, so scoring and matching work from one reading.
 */
#include "engine/idx/planner/full_text_entry.h"

#include <utility>

namespace tolvane::idx {

Result<std::shared_ptr<const FullTextEntry>> FullTextEntry::create(kvs::SharedTransaction& txn,
                                                                   const rt::Cancellation& cancel,
                                                                   const FullTextIndex& index, AccessPtr access,
                                                                   bool judged) {
  const auto* match = std::get_if<AccessOperator::TextMatch>(&access->op);
  if (match == nullptr) return nullptr;
  QueryTerms terms = TRY(index.extract_query_terms(txn, cancel, match->query));
  std::vector<std::string> term_texts;
  if (judged) term_texts = TRY(index.query_term_texts(match->query));
  TermsDocs docs;
  {
    // The guard lives only for this block; the term lookups above are handed the transaction
    // itself and run before it is taken.
    auto g = TRY(txn.lock(cancel));
    docs = TRY(index.get_terms_docs(*g, terms));
  }
  auto terms_docs = std::make_shared<const TermsDocs>(std::move(docs));
  std::optional<Bm25Scorer> scorer = bm25_scorer_for(index, terms_docs);
  return std::make_shared<const FullTextEntry>(FullTextEntry{
      .terms = std::move(terms),
      .access = std::move(access),
      .doc_ids = index.doc_ids(),
      .terms_docs = std::move(terms_docs),
      .scorer = std::move(scorer),
      .judged = judged,
      .term_texts = std::move(term_texts),
  });
}

bool FullTextEntry::holds_all_terms(DocId doc) const {
  // Without this test the loop would run zero times and every document would match an empty
  // search.
  if (terms_docs->empty()) return false;
  for (const auto& slot : *terms_docs) {
    if (!slot || !slot->second.contains(doc)) return false;
  }
  return true;
}

}  // namespace tolvane::idx
