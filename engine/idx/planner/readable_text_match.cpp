/*
 * Matches a value's own text against search terms: the value is split into tokens once, the places
 * of each term are noted, and the term test, the score and the highlighting all work from those
 * notes.
 */
#include "engine/idx/planner/readable_text_match.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tolvane::idx {

Result<ReadableTextMatch> ReadableTextMatch::analyse(const Analyzer& analyzer, const std::vector<std::string>& terms,
                                                     sql::Value value) {
  std::vector<Tokens> texts;
  TRY(analyzer.collect_value_tokens(std::move(value), texts));
  ReadableTextMatch out;
  // Makes one list per term even where the term does not occur; holds_all_terms needs the empty
  // list to see the gap.
  out.occurrences.resize(terms.size());
  for (std::size_t index = 0; index < texts.size(); ++index) {
    const Tokens& tokens = texts[index];
    for (const Token& token : tokens.list) {
      // Counts tokens that match no term too, as score takes this as the text's length.
      ++out.length;
      const std::string_view text = TRY(token_text(token, tokens.text));
      for (std::size_t slot = 0; slot < terms.size(); ++slot) {
        if (terms[slot] != text) continue;
        out.occurrences[slot].push_back(TermOffset{static_cast<std::uint32_t>(index), token.char_start, token.char_end});
      }
    }
  }
  return out;
}

// Without terms the answer is false.
bool ReadableTextMatch::holds_all_terms() const {
  return !occurrences.empty() && std::ranges::none_of(occurrences, [](const auto& o) { return o.empty(); });
}

float ReadableTextMatch::score(const Bm25Scorer& scorer, const TermsDocs& slots) const {
  float sum = 0.0F;
  for (std::size_t slot = 0; slot < slots.size() && slot < occurrences.size(); ++slot) {
    // A term without an entry in slots, or without an occurrence, adds nothing.
    if (!slots[slot] || occurrences[slot].empty()) continue;
    sum += scorer.score(static_cast<float>(occurrences[slot].size()), static_cast<float>(slots[slot]->second.len()),
                        static_cast<float>(length));
  }
  return sum;
}

void ReadableTextMatch::record_offsets(HighlightState& state) const {
  for (const std::vector<TermOffset>& list : occurrences) highlight_add_offsets(state, list);
}

}  // namespace tolvane::idx
