// AnalyzerFilter: one filter of an analyzer, ready to run: built once from the definition's filter
// (a stemming filter gets its language's stemmer then), applied to every token of every text.
//
//   Lowercase, Uppercase  the full Unicode lower-case or upper-case mapping
//   Stemmer               lower case, then the Snowball stem (compared with the token as given)
//   Ascii                 transliteration to ASCII, "[?]" for a character without one
//   Ngram (min, max)      every gram of min to max characters, start by start, the last start too
//   EdgeNgram (min, max)  the prefixes of min to max characters
// A produced text that is empty drops the token; one equal to the token keeps it unchanged. The
// n-gram kinds drop a token shorter than min and make no gram of no characters (min 0 counts as 1).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/err/result.h"
#include "engine/idx/ft/analyzer/filter_result.h"
#include "engine/idx/ft/analyzer/snowball_stemmer.h"
#include "engine/idx/ft/analyzer/tokens.h"
#include "engine/sql/ast/filter.h"

namespace tolvane::idx {

struct AnalyzerFilter {
  enum class Kind : std::uint8_t { Stemmer, Ascii, Ngram, EdgeNgram, Lowercase, Uppercase };

  Kind kind = Kind::Lowercase;
  std::uint16_t min = 0;  // the n-gram kinds only
  std::uint16_t max = 0;
  std::shared_ptr<const SnowballStemmer> stemmer;  // the Stemmer kind only

  // One filter per definition filter, in order; absent stays absent. AnalyzerError only when the
  // stemming library lacks a language's stemmer.
  static Result<std::optional<std::vector<AnalyzerFilter>>> from_definition(
      std::optional<std::vector<sql::Filter>> filters);
  static Result<AnalyzerFilter> from_definition(const sql::Filter& filter);

  // Filters compare by what they do: kind, bounds and stemming language.
  bool operator==(const AnalyzerFilter& other) const;
};

// What one filter makes of one token text (UTF-8). Never fails.
FilterResult apply_filter(const AnalyzerFilter& filter, std::string_view token);

// Runs the filters one after another over the whole list; absent filters leave it as it is. The
// first error ends the step.
Result<Tokens> apply_filters(Tokens tokens, const std::optional<std::vector<AnalyzerFilter>>& filters);

}  // namespace tolvane::idx
