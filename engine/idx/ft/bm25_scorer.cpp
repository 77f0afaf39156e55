/*
 * Computes BM25 scores: document_score gathers the frequency, document count and length for each
 * term slot, and score turns them into one number. The index-wide figures are fixed when
 * bm25_scorer_for builds the scorer.
 */
#include "engine/idx/ft/bm25_scorer.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tolvane::idx {

float Bm25Scorer::score(float tf, float n, float dl) const {
  const float t = doc_count_ - n;
  const float num = t + 0.5F;
  const float den = n + 0.5F;
  const float idf = std::log(num / den);
  // With N = 10 and n = 12 the log argument is -1.5 / 12.5, hence NaN; returning one fixed bit
  // pattern keeps its sign and payload from varying.
  if (std::isnan(idf)) return std::bit_cast<float>(std::uint32_t{0x7FC00000});
  const float tl = std::log(tf) + 1.0F;
  const float norm = ((dl / average_doc_length_) * b_ + (1.0F - b_)) * k1_ + 1.0F;
  return ((idf * (k1_ + 1.0F)) * tl) / norm;
}

Result<float> Bm25Scorer::document_score(kvs::Transaction& tx, DocId doc) const {
  float sum = 0.0F;
  for (const auto& slot : *terms_docs_) {
    if (!slot || !slot->second.contains(doc)) continue;
    auto postings_guard = postings_->lock.read();
    const std::optional<std::uint64_t> tf = TRY(postings_->value.get_term_frequency(tx, slot->first, doc));
    if (!tf) continue;
    const std::uint64_t n = slot->second.len();
    std::uint64_t dl = 0;
    {
      auto lengths_guard = doc_lengths_->lock.read();
      // The postings lock is still held here, so the order is postings, then lengths. A document
      // without a stored length counts as 0.
      dl = TRY(doc_lengths_->value.get_doc_length(tx, doc)).value_or(0);
    }
    sum += score(static_cast<float>(*tf), static_cast<float>(n), static_cast<float>(dl));
  }
  return sum;
}

std::optional<Bm25Scorer> bm25_scorer_for(const FullTextIndex& index, std::shared_ptr<const TermsDocs> terms_docs) {
  // An index without BM25 settings gets no scorer.
  if (!index.bm25()) return std::nullopt;
  const float doc_count = static_cast<float>(index.state().doc_count);
  const float total = static_cast<float>(index.state().total_doc_length);
  return Bm25Scorer(index.postings(), std::move(terms_docs), index.doc_lengths(), index.bm25()->k1, index.bm25()->b,
                    total / doc_count, doc_count);
}

}  // namespace tolvane::idx
