/*
 * Builds one object value from the statistics of the four trees, each converted by its own
 * to_value and keyed by its field name.
 */
#include "engine/idx/ft/full_text_statistics.h"

#include <utility>

namespace tolvane::idx {

sql::Value FullTextStatistics::to_value() const {
  sql::Object object;
  object.entries.emplace("doc_ids", doc_ids.to_value());
  object.entries.emplace("terms", terms.to_value());
  object.entries.emplace("doc_lengths", doc_lengths.to_value());
  object.entries.emplace("postings", postings.to_value());
  return sql::Value(std::move(object));
}

}  // namespace tolvane::idx
