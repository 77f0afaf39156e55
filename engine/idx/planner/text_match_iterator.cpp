/*
 * Does the matching once, at construction, by intersecting the terms' document sets into an
 * ascending id list; each batch then resumes from a cursor into that list. An unset hits_ stands
 * for no match and gives empty batches.
 */
#include "engine/idx/planner/text_match_iterator.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/sql/stored/record_bytes.h"

namespace tolvane::idx {

TextMatchIterator::TextMatchIterator(const FullTextEntry& entry) {
  const TermsDocs& slots = *entry.terms_docs;
  if (slots.empty()) return;
  std::optional<DocIdBitmap> common;
  for (const auto& slot : slots) {
    if (!slot) return;
    if (!common) {
      // Copied, because intersect narrows the set in place and the entry's own set must stay as it
      // is.
      common = slot->second;
      continue;
    }
    common->intersect(slot->second);
  }
  if (!common || common->is_empty()) return;
  hits_ = MatchHits{.ids = common->ids(), .next = 0, .doc_ids = entry.doc_ids};
}

Result<std::vector<dbs::IndexHit>> TextMatchIterator::next_batch(kvs::SharedTransaction& txn, std::uint32_t limit) {
  std::vector<dbs::IndexHit> out;
  if (!hits_) return out;
  auto g = txn.lock();
  MatchHits& hits = *hits_;
  // The keys of as many documents as the batch lacks, read in one store call; a document whose key
  // is gone leaves room for the next ones.
  while (out.size() < limit && hits.next < hits.ids.size()) {
    // With a limit of 10, 4 hits found and 3 ids left, this takes min(6, 3) = 3.
    const std::size_t take = std::min<std::size_t>(limit - out.size(), hits.ids.size() - hits.next);
    const std::span<const DocId> docs = std::span<const DocId>(hits.ids).subspan(hits.next, take);
    hits.next += take;
    auto hit = [&](std::size_t at, std::optional<kvs::ValRef> key) -> Result<void> {
      // The position counts within docs, this round's slice, not within hits.ids.
      if (key) out.emplace_back(TRY(sql::stored::thing_from_key_bytes(*key)), docs[at]);
      return {};
    };
    auto ids_guard = hits.doc_ids->lock.read();
    TRY(hits.doc_ids->value.get_doc_keys(*g, docs, hit));
  }
  // For a non-zero limit, an empty batch means the ids have run out.
  return out;
}

}  // namespace tolvane::idx
