// ReadableTextMatch: a MATCHES condition met on a value as a session reads it, not as its index
// holds it. The value is analysed as the index analyses a record (every text-like leaf in
// document order, each numbered), and each query term's occurrences are found by its text, so the
// match, the score's frequencies and length, and the offsets are what the index would hold for a
// record storing exactly this value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/analyzer/analyzer.h"
#include "engine/idx/ft/bm25_scorer.h"
#include "engine/idx/ft/highlight_state.h"
#include "engine/idx/ft/terms_docs.h"
#include "engine/sql/value/value.h"

namespace tolvane::idx {

struct ReadableTextMatch {
  std::vector<std::vector<TermOffset>> occurrences;  // one list per query term, in slot order
  std::uint64_t length = 0;                          // every token of the value

  static Result<ReadableTextMatch> analyse(const Analyzer& analyzer, const std::vector<std::string>& terms,
                                           sql::Value value);

  // Every query term occurs; false for a search text without terms.
  bool holds_all_terms() const;
  // The BM25 sum over the slots the index knows (`slots`, aligned with the terms) that occur here,
  // with the index's document counts and this value's frequencies and length.
  float score(const Bm25Scorer& scorer, const TermsDocs& slots) const;
  void record_offsets(HighlightState& state) const;
};

}  // namespace tolvane::idx
