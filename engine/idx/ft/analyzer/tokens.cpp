/*
 * Reads token texts and runs a filter over a token list in two passes. The first pass resolves
 * each non-empty token through token_text and stores the filter's result beside the token's index;
 * the second turns those results into a new list. The analysed text is never changed, so the
 * ranges stay meaningful from one filter to the next.
 */
#include "engine/idx/ft/analyzer/tokens.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "engine/idx/ft/analyzer/analyzer_filter.h"

namespace tolvane::idx {

// The view points into the token or into `text`, so it must not outlive either. A start equal to
// the text size is refused even for an empty range, and the start <= end check keeps the unsigned
// subtraction from wrapping.
Result<std::string_view> token_text(const Token& token, std::string_view text) {
  if (token.own) return std::string_view(*token.own);
  if (token.byte_start < text.size() && token.byte_end <= text.size() && token.byte_start <= token.byte_end) {
    return text.substr(token.byte_start, token.byte_end - token.byte_start);
  }
  return fail(err::AnalyzerError{fmt::format("Unable to extract the token. The offset position ({},{}) is out of range ({}).",
                                             token.byte_start, token.byte_end, text.size())});
}

Result<Tokens> tokens_filter(Tokens tokens, const AnalyzerFilter& filter) {
  // Every text is read and filtered before anything is rebuilt, so a token that cannot be read
  // leaves no half-filtered list behind.
  std::vector<std::pair<std::size_t, FilterResult>> results;
  results.reserve(tokens.list.size());
  for (std::size_t i = 0; i < tokens.list.size(); ++i) {
    const Token& token = tokens.list[i];
    // Skipped tokens leave gaps, which is why each result carries its index.
    if (token.is_empty()) continue;
    const std::string_view text = TRY(token_text(token, tokens.text));
    results.emplace_back(i, apply_filter(filter, text));
  }
  // A filter that left every token as it was (a lowercase of lowercase words) changes nothing.
  const bool unchanged = results.size() == tokens.list.size() && std::all_of(results.begin(), results.end(), [](const auto& r) {
    const auto* term = std::get_if<FilterResult::Term>(&r.second);
    return term != nullptr && std::holds_alternative<Unchanged>(term->value);
  });
  if (unchanged) return tokens;

  std::vector<Token> out;
  out.reserve(results.size());
  auto with_text = [](const Token& from, std::string text) {
    Token t = from;
    t.own = std::move(text);
    return t;
  };
  for (auto& [i, result] : results) {
    Token& token = tokens.list[i];
    if (auto* term = std::get_if<FilterResult::Term>(&result)) {
      if (auto* fresh = std::get_if<NewTerm>(&term->value)) {
        out.push_back(with_text(token, std::move(fresh->text)));
      } else {
        // Moving is fine here because each index occurs once in the results.
        out.push_back(std::move(token));
      }
    } else if (auto* terms = std::get_if<FilterResult::Terms>(&result)) {
      bool kept = false;
      for (TermValue& value : terms->values) {
        if (auto* fresh = std::get_if<NewTerm>(&value)) {
          out.push_back(with_text(token, std::move(fresh->text)));
        } else if (!kept) {
          kept = true;
          // Copied, not moved, since later terms in the list still take their ranges from this
          // token.
          out.push_back(token);
        }
      }
    }
  }
  tokens.list = std::move(out);
  return tokens;
}

}  // namespace tolvane::idx
