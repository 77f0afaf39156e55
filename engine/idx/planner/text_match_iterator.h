// TextMatchIterator: the records a MATCHES condition finds in its full-text index: the documents
// holding every term of the search text (the intersection of the terms' sets), in ascending
// document id, each turned back into its record id through the index's document ids. A document
// whose record key is gone is passed over and does not count towards a batch. Nothing matches
// when the text has no term, a word is unknown, or the intersection is empty. The transaction's
// lock is held for a whole batch, the DocIds read lock for each store call, which reads the keys
// of a batch's documents together. One task at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/dbs/planner_calls.h"
#include "engine/idx/planner/full_text_entry.h"

namespace tolvane::idx {

// The matching document ids and the index's document ids to resolve them.
struct MatchHits {
  std::vector<DocId> ids;  // ascending
  std::size_t next = 0;
  std::shared_ptr<Guarded<DocIds>> doc_ids;
};

class TextMatchIterator final : public dbs::IndexIterator {
 public:
  explicit TextMatchIterator(const FullTextEntry& entry);

  Result<std::vector<dbs::IndexHit>> next_batch(kvs::SharedTransaction& txn, std::uint32_t limit) override;

  const std::optional<MatchHits>& hits() const { return hits_; }

 private:
  std::optional<MatchHits> hits_;
};

}  // namespace tolvane::idx
