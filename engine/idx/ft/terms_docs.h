// QueryTerms and TermsDocs: what a search text resolves to in one full-text index. QueryTerms has
// one slot per distinct token of the analysed text (a term id, or nothing for a word the term
// dictionary does not hold); TermsDocs has one slot per QueryTerms slot, in the same order, with
// the term's documents (an empty set when the term has no stored list).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "engine/idx/ft/postings.h"
#include "engine/idx/trees/doc_id_bitmap.h"

namespace tolvane::idx {

using QueryTerms = std::vector<std::optional<TermId>>;
using TermsDocs = std::vector<std::optional<std::pair<TermId, DocIdBitmap>>>;

}  // namespace tolvane::idx
