// FullTextEntry: what one MATCHES condition served by a full-text index keeps for the statement:
// its search text resolved to term ids, each known term's documents, the index's document ids and,
// for an index that scores with BM25, the scorer. Built once when the table's executor is made
// (nothing is written), never changed after, and shared by the executor, the index iterator and
// the search functions; its handles keep the index structures alive on their own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/bm25_scorer.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/planner/cond_tree.h"

namespace tolvane::idx {

struct FullTextEntry {
  QueryTerms terms;
  AccessPtr access;
  std::shared_ptr<Guarded<DocIds>> doc_ids;
  std::shared_ptr<const TermsDocs> terms_docs;
  std::optional<Bm25Scorer> scorer;
  // Judged on the session's readable copy (full_text_searches.h): the search terms' texts, one per
  // slot of `terms`, to find in the value the session reads.
  bool judged = false;
  std::vector<std::string> term_texts;

  // The entry of a TextMatch access; null for any other operator. The caller must not hold the
  // transaction's lock.
  static Result<std::shared_ptr<const FullTextEntry>> create(kvs::SharedTransaction& txn,
                                                             const rt::Cancellation& cancel,
                                                             const FullTextIndex& index, AccessPtr access,
                                                             bool judged = false);

  // Whether the document holds every term of the search text: false for a text without terms or
  // with a word the index does not know.
  bool holds_all_terms(DocId doc) const;
};

}  // namespace tolvane::idx
