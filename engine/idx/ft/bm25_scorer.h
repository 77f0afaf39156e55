// Bm25Scorer: the relevance of a document to one MATCHES condition, in 32-bit floats. Built once
// per condition from the index as it was opened for the statement (document count and average
// length are that snapshot); term frequencies and document lengths are read per document.
//
// One term: idf = ln((N - n + 0.5) / (n + 0.5)); a NaN idf gives NaN; otherwise
//   idf * (k1 + 1) * (ln(tf) + 1) / (((dl / avgdl) * b + (1 - b)) * k1 + 1)
// evaluated in exactly that order. The idf is not clamped, so a term in more than half of the
// documents lowers the score. An index without documents gives a NaN average length.
#pragma once

#include <memory>
#include <optional>

#include "engine/err/result.h"
#include "engine/idx/ft/full_text_index.h"
#include "engine/idx/ft/terms_docs.h"

namespace tolvane::idx {

class Bm25Scorer {
 public:
  Bm25Scorer(std::shared_ptr<Guarded<Postings>> postings, std::shared_ptr<const TermsDocs> terms_docs,
             std::shared_ptr<Guarded<DocLengths>> doc_lengths, float k1, float b, float average_doc_length,
             float doc_count)
      : postings_(std::move(postings)), terms_docs_(std::move(terms_docs)), doc_lengths_(std::move(doc_lengths)),
        k1_(k1), b_(b), average_doc_length_(average_doc_length), doc_count_(doc_count) {}

  // The value of one term: frequency tf in the document, n documents holding it, document length dl.
  float score(float tf, float n, float dl) const;
  // The sum over the term slots whose set holds `doc` and that have a frequency for it, in slot
  // order (a term given twice counts twice); 0 when none does. The transaction is locked by the caller.
  Result<float> document_score(kvs::Transaction& tx, DocId doc) const;

  float k1() const { return k1_; }
  float b() const { return b_; }
  float average_doc_length() const { return average_doc_length_; }
  float doc_count() const { return doc_count_; }

 private:
  std::shared_ptr<Guarded<Postings>> postings_;
  std::shared_ptr<const TermsDocs> terms_docs_;
  std::shared_ptr<Guarded<DocLengths>> doc_lengths_;
  float k1_;
  float b_;
  float average_doc_length_;
  float doc_count_;
};

// The scorer of an index that scores with BM25, sharing `terms_docs`; none for one that does not.
std::optional<Bm25Scorer> bm25_scorer_for(const FullTextIndex& index, std::shared_ptr<const TermsDocs> terms_docs);

}  // namespace tolvane::idx
