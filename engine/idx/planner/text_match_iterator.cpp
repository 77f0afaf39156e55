#include "engine/idx/planner/text_match_iterator.h"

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
  while (out.size() < limit && hits.next < hits.ids.size()) {
    const DocId doc = hits.ids[hits.next++];
    std::optional<kvs::Val> key;
    {
      auto ids_guard = hits.doc_ids->lock.read();
      key = TRY(hits.doc_ids->value.get_doc_key(*g, doc));
    }
    if (!key) continue;
    out.emplace_back(TRY(sql::stored::thing_from_key_bytes(*key)), doc);
  }
  return out;
}

}  // namespace tolvane::idx
