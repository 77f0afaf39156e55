// FullTextStatistics: the shapes of the four trees of a SEARCH index, as ANALYZE INDEX reports
// them, and their value form: { doc_ids, doc_lengths, postings, terms } of tree statistics.
#pragma once

#include "engine/idx/trees/btree_statistics.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

struct FullTextStatistics {
  BTreeStatistics doc_ids;
  BTreeStatistics terms;
  BTreeStatistics doc_lengths;
  BTreeStatistics postings;

  sql::Value to_value() const;

  friend bool operator==(const FullTextStatistics&, const FullTextStatistics&) = default;
};

}  // namespace tolvane::idx
